#include "platform/fenster.h"

namespace vantiro {

// There is no embedded browser window on Linux: start-up always opens the
// default browser there.
Fenster* fensterErzeugen(const FensterOptionen&) { return nullptr; }
void* fensterHandle(Fenster*) { return nullptr; }
void fensterGroesse(Fenster*, int, int, GroessenHinweis) {}
void fensterNavigiere(Fenster*, const std::string&) {}
FensterEnde fensterSchleife(Fenster*) { return FensterEnde::geschlossen; }
void fensterZerstoere(Fenster*) {}
void faerbeTitelleiste(void*, const TitelFarben&) {}

}  // namespace vantiro
