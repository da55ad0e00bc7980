#pragma once
// The application state and the status request.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/server.h"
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
  std::timed_mutex mu;
  // Held while a self-update runs: between the swap and the new program's
  // answer, this process must not end (it puts the old file back on failure).
  std::timed_mutex updateMu;
  std::mutex zMu;
  std::shared_ptr<const Verbindung> verbindung;
  std::shared_ptr<const Koppel> koppel;
  Zeitpunkt koppelSeit{};
  KoppelStatus koppelStat = KoppelStatus::keiner;
  std::string koppelText;
  std::vector<std::string> zusatz;
  bool sucheLief = false;
  std::shared_ptr<const Stand> update;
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

// A fresh App with a new token, the saved connection and the given clock
// (a new one when none is given).
std::unique_ptr<App> NeueApp(std::shared_ptr<Uhr> uhr = nullptr);

// Runs `aufgabe` on a thread of its own that the App waits for before it ends.
void imHintergrund(App& app, std::function<void()> aufgabe);

Zeitpunkt letzterKontakt(App& app);

// "/api/stand": the status object the page draws its set-up view from.
std::expected<std::string, Fehler> stand(App& app, const Anfrage& a);
std::vector<Installation> installationen(App& app);

// The once-per-start search for portable OBS; its finds join `zusatz`.
void sucheImHintergrund(App& app);
// The once-per-start check for a newer signed release of the program.
void pruefeUpdate(App& app);

}  // namespace vantiro
