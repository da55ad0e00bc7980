#include "platform/browser.h"
#include "platform/prozess.h"

namespace vantiro {

bool oeffneImBrowser(const std::string& adresse) {
  return starte(Kind{.programm = "rundll32", .argumente = {"url.dll,FileProtocolHandler", adresse}}).has_value();
}

}  // namespace vantiro
