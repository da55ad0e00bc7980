#include "platform/meldung.h"
#include "platform/prozess.h"

namespace vantiro {

void meldungsFenster(const std::string& text) {
  // Not hidden: the alert box is what the user sees.
  (void)laufe(Kind{.programm = "mshta", .argumente = {mshtaAufruf(text)}, .versteckt = false});
}

}  // namespace vantiro
