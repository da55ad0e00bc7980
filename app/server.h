#pragma once
// The local interface: requests as the handlers see them, the envelope every
// API request passes, and the server on 127.0.0.1.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/fehler.h"
#include "core/sprache.h"

namespace vantiro {

struct App;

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

// What the start of a connection's buffer holds.
struct Gelesen {
  enum Lage { mehr, kopf, fertig, abgewiesen } lage = mehr;  // kopf: the headers are in, the body is not
  Anfrage anfrage;          // fertig: the request (its path without the query)
  size_t laenge = 0;        // fertig: its bytes, head and body
  bool schliessen = false;  // the connection closes after the reply
  Antwort abweisung;        // abgewiesen: the reply, after which the connection closes
};

// Reads the first request of a connection's buffer for the interface on the
// port. An API request is refused on its headers alone (Host, token, body
// size), before its body is awaited.
Gelesen liesAnfrage(const App& app, int port, std::string_view puffer);

// The reply to a complete request: an API handler's, a built-in file, or 404.
Antwort beantworte(App& app, const Anfrage& a);

// The reply's bytes on the wire.
std::string alsHttp(const Antwort& a, bool schliessen, bool ohneKoerper);

// A request handler returns the JSON text of its result, or a user-ready error.
using Handler = std::function<std::expected<std::string, Fehler>(App&, const Anfrage&)>;

// The API paths with their handlers (app/routen.cpp).
const std::vector<std::pair<std::string, Handler>>& routen();

// Whether the text is this run's token (compared in constant time).
bool tokenPasst(const App& app, std::string_view token);

// The envelope every API request passes: token, language, contact, JSON reply.
Antwort api(App& app, const Handler& h, const Anfrage& a);
// The language a request names in "X-Sprache"; none when absent or empty.
std::optional<Sprache> anfrageSprache(const Anfrage& a);

// Starts the local interface on 127.0.0.1 with the given port ("0": the system
// chooses) and its background tasks, and returns the page address. The error's
// `grund` is the network layer's reason.
std::expected<std::string, Fehler> Starte(App& app, const std::string& port);

// The error of a listen that failed on the address, in the current language.
Fehler lauschFehler(const std::string& adresse, std::string grund);

}  // namespace vantiro
