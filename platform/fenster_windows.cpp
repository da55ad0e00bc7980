#include <windows.h>
#include <dwmapi.h>

#include <utility>

#include "platform/fenster.h"
#include "platform/systembib_windows.h"

namespace vantiro {

// The WebView2 window needs the WebView2 SDK, which this build does not have
// yet; until it does, no window is made and start-up opens the default browser.
Fenster* fensterErzeugen(const FensterOptionen&) { return nullptr; }
void* fensterHandle(Fenster*) { return nullptr; }
void fensterGroesse(Fenster*, int, int, GroessenHinweis) {}
void fensterNavigiere(Fenster*, const std::string&) {}
void fensterSchleife(Fenster*) {}
void fensterZerstoere(Fenster*) {}

void faerbeTitelleiste(void* handle, const TitelFarben& f) {
  if (!handle) return;
  auto colorref = [](std::uint32_t rgb) -> DWORD {
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
  };
  // 20 is DWMWA_USE_IMMERSIVE_DARK_MODE, 19 the same switch on Windows 10
  // builds before 20H1; 35, 36 and 34 the caption, text and border colours.
  // Versions that do not know an attribute reject it: every result is ignored.
  const std::pair<DWORD, DWORD> attribute[] = {
      {20, f.dunkel ? 1u : 0u}, {19, f.dunkel ? 1u : 0u}, {35, colorref(f.leiste)}, {36, colorref(f.schrift)},
      {34, colorref(f.rand)},
  };
  static const auto setze = systemFunktion<decltype(&DwmSetWindowAttribute)>(L"dwmapi.dll", "DwmSetWindowAttribute");
  if (!setze) return;
  for (const auto& [attribut, wert] : attribute) {
    DWORD w = wert;
    (void)setze(static_cast<HWND>(handle), attribut, &w, sizeof w);
  }
}

}  // namespace vantiro
