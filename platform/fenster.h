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
};

enum class GroessenHinweis { normal, minimum };

struct Fenster;  // owned by the shell

// Nothing when no window can be made (no WebView2): the caller falls back to
// the default browser.
Fenster* fensterErzeugen(const FensterOptionen& o);
void* fensterHandle(Fenster* f);
void fensterGroesse(Fenster* f, int breite, int hoehe, GroessenHinweis h);
void fensterNavigiere(Fenster* f, const std::string& adresse);
void fensterSchleife(Fenster* f);  // returns when the user has closed the window
void fensterZerstoere(Fenster* f);

// One title-bar attribute through the desktop window manager; the result is
// ignored, since older Windows versions reject attributes they do not know.
void setzeFensterAttribut(void* handle, std::uint32_t attribut, std::uint32_t wert);

}  // namespace vantiro
