#pragma once
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/fehler.h"
#include "core/konfig.h"
#include "core/typen.h"
#include "obs/installation.h"

namespace vantiro {

using Zeitpunkt = std::chrono::steady_clock::time_point;

// Everything that outlives a request. `mu` (work lock) is always taken before
// `zMu` (state lock); `zMu` guards every field below it and is held only briefly.
struct App {
  std::string token;
  std::mutex mu;
  std::mutex zMu;
  std::shared_ptr<const Verbindung> verbindung;
  std::shared_ptr<const Koppel> koppel;
  Zeitpunkt koppelSeit{};
  std::string koppelStat;
  std::string koppelText;
  std::vector<std::string> zusatz;
  bool sucheLief = false;
  std::shared_ptr<const Stand> update;
  Zeitpunkt kontakt{};
};

// One request of the local interface, as the handlers see it.
struct Anfrage {
  std::string methode;
  std::string pfad;
  std::string koerper;
  std::vector<std::pair<std::string, std::string>> kopfzeilen;
};

// The value of a request header, matched without letter case; "" when absent.
std::string kopfWert(const Anfrage& a, std::string_view name);

struct Antwort {
  int status = 200;
  std::string typ;
  std::string koerper;
  bool keinCache = false;
};

// A request handler returns the JSON text of its result, or a user-ready error.
using Handler = std::function<std::expected<std::string, Fehler>(App&, const Anfrage&)>;

std::unique_ptr<App> NeueApp();

// Starts the local interface on 127.0.0.1 with the given port ("0": the system
// chooses) and returns the page address, or the listen error.
std::expected<std::string, Fehler> Starte(App& app, const std::string& port);

// The envelope every API request passes: token, language, contact, JSON reply.
Antwort api(App& app, const Handler& h, const Anfrage& a);

void setzeSprache(const Anfrage& a);
Zeitpunkt letzterKontakt(App& app);

// "/api/stand": the status object the page draws its set-up view from.
std::expected<std::string, Fehler> stand(App& app, const Anfrage& a);
std::vector<Installation> installationen(App& app);

// The once-per-start search for portable OBS; its finds join `zusatz`.
void sucheImHintergrund(App& app);
// The once-per-start check for a newer signed release of the program.
void pruefeUpdate(App& app);

// Pairing: a waiting pairing younger than `wiederverwenden` is reused, a wait
// ends after `grenze`, and the service is asked after each `pause`.
struct KoppelZeiten {
  std::chrono::steady_clock::duration wiederverwenden = std::chrono::seconds(540);
  std::chrono::steady_clock::duration grenze = std::chrono::seconds(600);
  std::chrono::steady_clock::duration pause = std::chrono::seconds(2);
};
inline KoppelZeiten koppelZeiten;  // tests shorten them before any pairing starts

// "/api/verbinden" and "/api/trennen".
std::expected<std::string, Fehler> verbinden(App& app, const Anfrage& a);
std::expected<std::string, Fehler> trennen(App& app, const Anfrage& a);
void warteAufKopplung(App& app, std::shared_ptr<const Koppel> p);

// The API paths with their handlers.
const std::vector<std::pair<std::string, Handler>>& routen();

}  // namespace vantiro
