#include <cstdio>

#include "platform/browser.h"
#include "platform/prozess.h"

namespace vantiro {

bool oeffneImBrowser(const std::string& adresse) {
  if (starte(Kind{.programm = "xdg-open", .argumente = {adresse}})) return true;
  // Without an opener a person can still copy the address from the terminal.
  std::fprintf(stderr, "%s\n", adresse.c_str());
  return false;
}

}  // namespace vantiro
