#include "platform/browser.h"
#include "platform/prozess.h"

namespace vantiro {

std::expected<void, std::string> oeffneMitSystem(const std::string& adresse) {
  // Not started hidden: rundll32 has no window of its own and hands its show
  // state on to the browser it starts, which must come up visible.
  return starte(Kind{.programm = "rundll32", .argumente = {"url.dll,FileProtocolHandler", adresse}, .versteckt = false});
}

}  // namespace vantiro
