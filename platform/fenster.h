#pragma once
#include <cstdint>
#include <string>

namespace vantiro {

// The window shell: a top-level window that shows a web page (WebView2).
struct FensterOptionen {
  bool debug = false;        // context menus and developer tools
  std::string datenOrdner;   // the browser's user data folder; empty: its default
  bool autoFokus = true;
  std::string titel;
  int breite = 0;
  int hoehe = 0;
  int icon = 1;              // icon group resource id
  bool zentriert = true;
  std::uint32_t hintergrund = 0xFFFFFF;  // 0xRRGGBB shown before the page's first paint
};

enum class GroessenHinweis { normal, minimum };

struct Fenster;  // owned by the shell

// Nothing when no window can be made (no WebView2): the caller falls back to
// the default browser.
Fenster* fensterErzeugen(const FensterOptionen& o);
void* fensterHandle(Fenster* f);
void fensterGroesse(Fenster* f, int breite, int hoehe, GroessenHinweis h);
void fensterNavigiere(Fenster* f, const std::string& adresse);
// How the window's loop ended: the user closed the window, or its browser
// ended for good and the window went with it (the page must go on elsewhere).
enum class FensterEnde { geschlossen, browserWeg };
FensterEnde fensterSchleife(Fenster* f);
void fensterZerstoere(Fenster* f);

// Title-bar colours as 0xRRGGBB.
struct TitelFarben {
  bool dunkel = true;  // dark title bar
  std::uint32_t leiste = 0;
  std::uint32_t schrift = 0;
  std::uint32_t rand = 0;
};

// Colours the window's title bar where the system allows it; versions that
// lack a setting leave it as it is. Nothing for a null handle.
void faerbeTitelleiste(void* handle, const TitelFarben& farben);

}  // namespace vantiro
