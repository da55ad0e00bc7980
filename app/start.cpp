#include "app/start.h"

#include <filesystem>
#include <thread>

#include "app/server.h"
#include "core/fortschritt.h"
#include "core/sprache.h"
#include "platform/browser.h"
#include "platform/meldung.h"
#include "platform/ordner.h"
#include "platform/pfad.h"
#include "platform/prozess.h"
#include "platform/uisprache.h"
#include "update/selbst.h"

namespace vantiro {

void meldung(const std::string& text) { meldungsFenster(std::string(produktTitel), text); }

void setzeSpracheWindows() {
  if (auto s = uiSprache()) setzeSprachwert(*s);
}

// The page's background colour (ui/index.html).
constexpr std::uint32_t seitenHintergrund = 0x0C0916;

void titelleiste(void* handle) {
  // The page's background, text and border colours.
  faerbeTitelleiste(handle, TitelFarben{.dunkel = true, .leiste = seitenHintergrund, .schrift = 0xEDE9FE, .rand = 0x2C2350});
}

void lebensSchleife(const std::function<Zeitpunkt()>& letzterKontakt, const std::function<Zeitpunkt()>& jetzt,
                    const std::function<bool()>& schlafe, Dauer grenze) {
  for (;;) {
    if (!schlafe()) return;
    if (jetzt() - letzterKontakt() > grenze) return;
  }
}

StartUmgebung echteUmgebung() {
  StartUmgebung u;
  u.titelleiste = titelleiste;
  u.oeffneSeite = oeffneMitSystem;
  u.meldung = meldung;
  return u;
}

int Programm(const StartUmgebung& u) {
  UpdateStart update = AufraeumenNachUpdate();
  auto neu = NeueApp(u.uhr);
  auto adresse = Starte(*neu, u.port);
  if (!adresse) {
    // The reason in the language of the user's Windows, not of the page.
    setzeSpracheWindows();
    std::string text(produktTitel);
    text += sprache() == Sprache::de ? " konnte nicht starten: " : " could not start: ";
    u.meldung(text + mitGrund(lauschFehler("127.0.0.1:" + u.port, adresse.error().grund)));
    return 1;
  }
  // The page answers: a predecessor that started this program by an update
  // may end now. A sign that cannot be written is told by the exit code; the
  // predecessor stays in use.
  if (auto b = BestaetigeUpdate(update); !b) {
    // The server and the release check use the App: it stays.
    (void)neu.release();
    return updateCodeOhneZeichen;
  }
  // The one App of the process lives until the process ends: request and
  // background tasks keep using it after this function has returned.
  App& app = *neu.release();
  if (!update.neu.empty())
    imHintergrund(app, [&app, update] {
      // Once the predecessor has ended (it does so 700 ms after the sign),
      // this file takes the program's path; a window closed meanwhile waits
      // for that.
      Arbeit arbeit(app, "update");
      (void)UebernimmProgramm(update);
    });

  // Work under way when the program is ended from outside (an end signal,
  // the end of the session) is finished first, within a bound. The work
  // lock then stays taken: no request that still waits for it begins work
  // that the end of the process would cut off.
  auto arbeitZuEnde = [&app, grenze = u.arbeitsEnde] {
    (void)app.mu.try_lock_for(grenze);
    // The work's answer still goes out to the page, as far as it takes it.
    for (int i = 0; i < 200 && app.antwortenOffen.load() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  std::string endeGrund;
  {
    // Windows shows it in its own dialog: the system's language.
    FadenSprache s(uiSprache().value_or(prozessSprache()));
    endeGrund = zweisprachig("„Vantiro für OBS“ schließt gerade eine Arbeit in OBS ab.",
                             "“Vantiro für OBS” is finishing its work in OBS.");
  }
  setzeEndeHandler({.arbeitLaeuft = arbeitLaeuft,
                    .abschliessen = arbeitZuEnde,
                    .grund = endeGrund});

  FensterOptionen o;
  if (auto cache = cacheOrdner()) o.datenOrdner = utf8(pfad(*cache) / "vantiro-fuer-OBS" / "WebView");
  o.titel = produktTitel;
  o.hintergrund = seitenHintergrund;
  o.breite = 620;
  o.hoehe = 880;
  if (Fenster* f = u.schale.erzeuge(o)) {
    u.titelleiste(u.schale.handle(f));
    setzeEignerFenster(u.schale.handle(f));
    u.schale.groesse(f, 620, 880, GroessenHinweis::normal);
    u.schale.groesse(f, 520, 640, GroessenHinweis::minimum);
    u.schale.navigiere(f, *adresse);
    FensterEnde ende = u.schale.schleife(f);
    // Closed by the user: no prompt from here on, not even in between.
    if (ende == FensterEnde::geschlossen) fensterGeschlossen();
    setzeEignerFenster(nullptr);
    u.schale.zerstoere(f);
    if (ende == FensterEnde::geschlossen) {
      arbeitZuEnde();
      return 0;
    }
    // The window's browser has gone: the page goes on as without a window.
  }

  fangeSitzungsende();
  // No window: the default browser shows the page, and the program lives on
  // while the page keeps polling. Without a browser the user is told the
  // address, beside the liveness loop, which runs all the same.
  if (auto r = u.oeffneSeite(browserAdresse(app, *adresse)); !r) {
    setzeSpracheWindows();  // no page has told its language yet
    // Read off a message box by a person: longer than a browser needs.
    std::string text = zweisprachig("Der Browser ließ sich nicht öffnen. Öffne diese Adresse bitte selbst: ",
                                    "The browser could not be opened. Please open this address yourself: ") +
                       browserAdresse(app, *adresse, std::chrono::minutes(15));
    std::thread([meldung = u.meldung, text] { meldung(text); }).detach();
  }
  Uhr& uhr = *app.uhr;
  lebensSchleife([&app] { return letzterKontakt(app); }, [&uhr] { return jetzt(uhr); },
                 [&uhr, &u] { return schlafe(uhr, u.pause); }, u.grenze);
  arbeitZuEnde();
  return 0;
}

}  // namespace vantiro
