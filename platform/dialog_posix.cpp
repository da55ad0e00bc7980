#include "platform/dialog.h"
#include "platform/prozess.h"

namespace vantiro {

// Stand-in: zenity's folder dialog when it is installed.
std::optional<std::string> zeigeSystemOrdnerwahl(const std::string& beschreibung) {
  auto r = laufe(Kind{.programm = "zenity",
                      .argumente = {"--file-selection", "--directory", "--title", beschreibung}});
  if (!r || r->code > 1) return std::nullopt;
  return r->code == 1 ? std::string() : r->ausgabe;  // 1: cancelled
}

}  // namespace vantiro
