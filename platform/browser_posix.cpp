#include "platform/browser.h"
#include "platform/prozess.h"

namespace vantiro {

std::expected<void, std::string> oeffneMitSystem(const std::string& adresse) {
  if (!webAdresse(adresse)) return std::unexpected("not a web address: " + adresse);
  return starte(Kind{.programm = "xdg-open", .argumente = {adresse}});
}

}  // namespace vantiro
