#include "app/start.h"

#include <filesystem>
#include <thread>

#include "platform/browser.h"
#include "platform/meldung.h"
#include "platform/ordner.h"
#include "platform/pfad.h"
#include "platform/uisprache.h"

namespace vantiro {

void AufraeumenNachUpdate() {
  // A file still in use by the previous process stays and is tried next time.
  if (auto selbst = eigenesProgramm()) {
    std::error_code ec;
    std::filesystem::remove(pfad(*selbst + ".alt"), ec);
  }
}

void meldung(const std::string& text) { meldungsFenster(text); }

std::optional<Sprache> spracheAusKennung(std::uint16_t kennung) {
  if ((kennung & 0x3FF) == 0x07) return Sprache::de;
  if (kennung != 0) return Sprache::en;
  return std::nullopt;
}

void setzeSpracheWindows() {
  if (auto s = spracheAusKennung(uiSprachKennung())) setzeSprachwert(*s);
}

void titelleiste(void* handle) {
  if (!handle) return;
  // The page's colours in the title bar (COLORREF 0x00BBGGRR). Attribute 19
  // is the dark-mode switch of Windows 10 builds before 20H1.
  static const std::pair<std::uint32_t, std::uint32_t> attribute[] = {
      {20, 1}, {19, 1}, {35, 0x0016090C}, {36, 0x00FEE9ED}, {34, 0x0050232C},
  };
  for (const auto& [attribut, wert] : attribute) setzeFensterAttribut(handle, attribut, wert);
}

void lebensSchleife(const std::function<Zeitpunkt()>& letzterKontakt, const std::function<Zeitpunkt()>& jetzt,
                    const std::function<void()>& schlafe, std::chrono::steady_clock::duration grenze) {
  for (;;) {
    schlafe();
    if (jetzt() - letzterKontakt() > grenze) return;
  }
}

StartUmgebung echteUmgebung() {
  StartUmgebung u;
  u.titelleiste = titelleiste;
  u.oeffneImBrowser = oeffneImBrowser;
  u.meldung = meldung;
  return u;
}

int Programm(const StartUmgebung& u) {
  AufraeumenNachUpdate();
  auto neu = NeueApp();
  auto adresse = Starte(*neu, u.port);
  if (!adresse) {
    setzeSpracheWindows();
    std::string text(produktTitel);
    text += sprache() == Sprache::de ? " konnte nicht starten: " : " could not start: ";
    u.meldung(text + adresse.error().text);
    return 1;
  }
  // The one App of the process lives until the process ends: request and
  // background tasks keep using it after this function has returned.
  App& app = *neu.release();

  FensterOptionen o;
  if (auto cache = cacheOrdner()) o.datenOrdner = utf8(pfad(*cache) / "vantiro-fuer-OBS" / "WebView");
  o.titel = produktTitel;
  o.breite = 620;
  o.hoehe = 880;
  if (Fenster* f = u.schale.erzeuge(o)) {
    u.titelleiste(u.schale.handle(f));
    u.schale.groesse(f, 620, 880, GroessenHinweis::normal);
    u.schale.groesse(f, 520, 640, GroessenHinweis::minimum);
    u.schale.navigiere(f, *adresse);
    u.schale.schleife(f);
    u.schale.zerstoere(f);
    return 0;
  }

  // No window: the default browser shows the page, and the program lives on
  // while the page keeps polling.
  (void)u.oeffneImBrowser(*adresse);
  lebensSchleife([&app] { return letzterKontakt(app); }, [] { return std::chrono::steady_clock::now(); },
                 [&u] { std::this_thread::sleep_for(u.pause); }, u.grenze);
  return 0;
}

}  // namespace vantiro
