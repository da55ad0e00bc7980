#include <windows.h>
#include <dwmapi.h>

#include "platform/fenster.h"

namespace vantiro {

// The WebView2 window needs the WebView2 SDK, which this build does not have
// yet; until it does, no window is made and start-up opens the default browser.
Fenster* fensterErzeugen(const FensterOptionen&) { return nullptr; }
void* fensterHandle(Fenster*) { return nullptr; }
void fensterGroesse(Fenster*, int, int, GroessenHinweis) {}
void fensterNavigiere(Fenster*, const std::string&) {}
void fensterSchleife(Fenster*) {}
void fensterZerstoere(Fenster*) {}

void setzeFensterAttribut(void* handle, std::uint32_t attribut, std::uint32_t wert) {
  DWORD w = wert;
  (void)DwmSetWindowAttribute(static_cast<HWND>(handle), attribut, &w, sizeof w);
}

}  // namespace vantiro
