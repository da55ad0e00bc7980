#pragma once
// The application state and the status request.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/server.h"
#include "core/sprache.h"
#include "core/typen.h"
#include "core/uhr.h"
#include "obs/installation.h"

namespace vantiro {

// The pairing state the status shows.
enum class KoppelStatus : unsigned char { keiner, wartet, fehler, abgelaufen };
std::string_view statusText(KoppelStatus s);  // "", "wartet", "fehler", "abgelaufen"

// Pairing: a waiting pairing younger than `wiederverwenden` is reused, a wait
// ends after `grenze`, and the service is asked after each `pause`.
struct KoppelZeiten {
  Dauer wiederverwenden = std::chrono::seconds(540);
  Dauer grenze = std::chrono::seconds(600);
  Dauer pause = std::chrono::seconds(2);
};

// Everything that outlives a request. `mu` (work lock) is always taken before
// `zMu` (state lock); `zMu` guards every field from `verbindung` to `kontakt`
// and is held only briefly.
struct App {
  std::string token;
  // All work: set-up, removal, starting OBS and the self-update, one at a
  // time, so that an update never ends the program in the middle of work.
  std::timed_mutex mu;
  std::atomic<int> antwortenOffen{0};  // requests whose answer is not sent yet (the server's count)
  std::mutex zMu;
  std::shared_ptr<const Verbindung> verbindung;
  std::shared_ptr<const Koppel> koppel;
  Zeitpunkt koppelSeit{};
  KoppelStatus koppelStat = KoppelStatus::keiner;
  BeideSprachen koppelText;  // made in the background, shown in each reader's language
  std::vector<std::string> zusatz;
  bool sucheLief = false;
  std::shared_ptr<const Stand> update;
  // Why the newer release is not installed by itself: it failed before, or
  // the program's folder takes no new files; empty otherwise.
  std::string updateHindernis, updateGrund;
  // The answer of the last finished set-up or removal, numbered from 1: a
  // page reloaded during or after the work shows it from the status.
  std::string letztesErgebnis, letzteArt;  // the answer; "eingerichtet" or "entfernt"
  int letzteNummer = 0;
  // What the work that holds `mu` is: "einrichten", "entfernen",
  // "obs-starten" or "update"; "" while none runs.
  std::string arbeitArt;
  // The OBS processes that work closed, by the settings folder of the OBS it
  // was for: "Start OBS" starts that program again, as it was started.
  std::vector<std::pair<std::string, ProzessInfo>> geschlossen;
  // The code of the address handed to the user's browser, good for one
  // exchange for the token until `einmalBis`; "" once used.
  std::string einmalCode;
  Zeitpunkt einmalBis{};
  Zeitpunkt kontakt{};

  // Set before the first request and never changed afterwards.
  KoppelZeiten koppelZeiten;
  std::shared_ptr<Uhr> uhr = std::make_shared<Uhr>();

  // Background tasks that use this App; it ends only after them.
  std::mutex aufgabenMu;
  std::condition_variable aufgabenEnde;
  int aufgaben = 0;

  // Halts the clock and waits for the background tasks. An App whose
  // interface was started (Starte) is never destroyed: the server's threads
  // use it until the process ends.
  App() = default;
  App(const App&) = delete;
  ~App();
};

// Holds the work lock for one piece of work of the kind `art` and tells the
// status that work runs. With try_to_lock only when no other work runs (check
// with `haelt()`).
struct Arbeit {
  Arbeit(App& app, std::string_view art);
  Arbeit(App& app, std::string_view art, std::try_to_lock_t);
  Arbeit(const Arbeit&) = delete;
  ~Arbeit();
  bool haelt() const { return lock.owns_lock(); }
  App& app;
  std::unique_lock<std::timed_mutex> lock;
};

// A fresh App with a new token, the saved connection and the given clock
// (a new one when none is given).
std::unique_ptr<App> NeueApp(std::shared_ptr<Uhr> uhr = nullptr);

// Runs `aufgabe` on a thread of its own that the App waits for before it ends.
// It runs outside any request: text it leaves for the status is kept in both
// languages (BeideSprachen), for each page to read in its own.
void imHintergrund(App& app, std::function<void()> aufgabe);

Zeitpunkt letzterKontakt(App& app);

// The refusal of a second piece of work while one runs, naming the one that
// runs: the page never queues work behind other work.
Fehler arbeitBesetzt(App& app);

// The page's address for the user's browser: instead of the token, which
// would stand in the browser's command line for every local account to
// read, a code good for one page load within `gueltig`, which the page
// exchanges for the token ("/api/einloesen"). Each call makes a new code.
std::string browserAdresse(App& app, const std::string& fensterAdresse,
                           std::chrono::milliseconds gueltig = std::chrono::minutes(2));
inline constexpr std::string_view einloesePfad = "/api/einloesen";
// "/api/einloesen" {"code"}: the token, once, while the code is good; the
// only request that needs no token.
std::expected<std::string, Fehler> einloesen(App& app, const Anfrage& a);

// "/api/stand": the status object the page draws its set-up view from.
std::expected<std::string, Fehler> stand(App& app, const Anfrage& a);
std::vector<Installation> installationen(App& app);

// The once-per-start search for portable OBS; its finds join `zusatz`.
void sucheImHintergrund(App& app);
// The once-per-start check for a newer signed release of the program.
void pruefeUpdate(App& app);

}  // namespace vantiro
