// The only translation unit that compiles cpp-httplib.
#define CPPHTTPLIB_TCP_NODELAY true
// The library's backlog of 5 drops connections when the browser opens several
// at once (page, logo, fonts, status), and each drop costs a one-second retry.
#define CPPHTTPLIB_LISTEN_BACKLOG 128
#include <httplib.h>

#include <cstdlib>
#include <regex>
#include <thread>

#include "app/app.h"
#include "app/server.h"
#include "app/ui_dateien.h"
#include "core/sprache.h"
#include "platform/netz.h"

namespace vantiro {

namespace {

// Every connection gets a thread of its own: a request that waits for long
// (a folder dialog left open) must never hold up the status polls, which a
// fixed pool of workers would allow.
struct ThreadJeVerbindung : httplib::TaskQueue {
  void enqueue(std::function<void()> fn) override { std::thread(std::move(fn)).detach(); }
  void shutdown() override {}
};

std::string_view inhaltsTyp(std::string_view name) {
  static const std::pair<std::string_view, std::string_view> typen[] = {
      {".html", "text/html; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"}, {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"}, {".png", "image/png"},
      {".ico", "image/x-icon"}, {".json", "application/json"},
  };
  for (const auto& [endung, typ] : typen)
    if (name.ends_with(endung)) return typ;
  return "application/octet-stream";
}

Anfrage alsAnfrage(const httplib::Request& r) {
  Anfrage a{r.method, r.path, r.body, {}};
  for (const auto& [name, wert] : r.headers) a.kopfzeilen.emplace_back(name, wert);
  return a;
}

void schreibe(httplib::Response& res, const Antwort& a) {
  res.status = a.status;
  if (a.keinCache) res.set_header("Cache-Control", "no-store");
  res.set_content(a.koerper, std::string(a.typ));
}

void statischeDatei(std::string_view pfad, httplib::Response& res) {
  std::string_view name = pfad == "/" ? "index.html" : pfad.substr(1);
  if (const UiDatei* d = uiDatei(name)) {
    res.set_content(std::string(d->inhalt), std::string(inhaltsTyp(name)));
  } else {
    res.status = 404;
    res.set_content("404 nicht gefunden\n", "text/plain; charset=utf-8");
  }
}

// The method does not matter: every method cpp-httplib knows reaches the handler.
void fuerJedeMethode(httplib::Server& s, const std::string& muster, const httplib::Server::Handler& h) {
  s.Get(muster, h);
  s.Post(muster, h);
  s.Put(muster, h);
  s.Delete(muster, h);
  s.Options(muster, h);
  s.Patch(muster, h);
}

// Every request of the page carries a few hundred bytes at most, and its
// target far fewer than this.
constexpr size_t maxKoerper = 64 * 1024;
constexpr size_t maxZiel = 2048;

// A refusal on the headers alone: the body is never read, and the connection
// closes, so no rest of it can be taken for a next request.
httplib::Server::HandlerResponse weise(httplib::Response& res, int status, std::string_view text) {
  res.status = status;
  res.set_header("Connection", "close");
  res.set_content(std::string(text), "text/plain; charset=utf-8");
  return httplib::Server::HandlerResponse::Handled;
}

// Runs before the library reads a body or matches a route: an API request
// goes on only with the exact path as sent (no percent escapes resolved), the
// program's own address in Host (a page under another name that resolves to
// 127.0.0.1 is refused), the token, and a body of a sensible size; everything
// else is a built-in file or 404, without any pattern matching.
httplib::Server::HandlerResponse vorab(App& app, const int& port, const httplib::Request& req, httplib::Response& res) {
  if (req.target.size() > maxZiel) return weise(res, 414, "zu lang\n");
  std::string_view ziel = req.target;
  ziel = ziel.substr(0, ziel.find('?'));
  bool api = false;
  for (const auto& [pfad, handler] : routen()) api = api || ziel == pfad;
  if (!api) {
    if (ziel.starts_with("/api/")) return weise(res, 404, "404 nicht gefunden\n");
    statischeDatei(ziel, res);
    return httplib::Server::HandlerResponse::Handled;
  }
  std::string host = req.get_header_value("Host");
  std::string p = std::to_string(port);
  if (host != "127.0.0.1:" + p && host != "localhost:" + p) return weise(res, 403, "nein\n");
  if (!tokenPasst(app, req.get_header_value("X-Fenster"))) return weise(res, 403, "nein\n");
  std::string laenge = req.get_header_value("Content-Length");
  if (laenge.size() > 9 || (!laenge.empty() && std::strtoull(laenge.c_str(), nullptr, 10) > maxKoerper))
    return weise(res, 413, "zu gross\n");
  return httplib::Server::HandlerResponse::Unhandled;
}

std::string alsMuster(const std::string& pfad) {
  static const std::regex sonder(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(pfad, sonder, R"(\$&)");
}

}  // namespace

Fehler lauschFehler(const std::string& adresse, std::string grund) {
  return {zweisprachig("Die lokale Schnittstelle auf " + adresse + " ließ sich nicht öffnen.",
                       "The local interface on " + adresse + " could not be opened."),
          std::move(grund)};
}

std::expected<std::string, Fehler> Starte(App& app, const std::string& port) {
  std::string adresse = "127.0.0.1:" + port;
  bool ziffern = !port.empty() && port.size() <= 5 &&
                 std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!ziffern || std::stoi(port) > 65535) return std::unexpected(lauschFehler(adresse, "invalid port"));

  // Never destroyed: the interface serves until the process ends.
  auto* server = new httplib::Server;
  server->new_task_queue = [] { return new ThreadJeVerbindung; };
  server->set_read_timeout(std::chrono::seconds(10));
  server->set_payload_max_length(maxKoerper);
  server->set_socket_options([](socket_t s) { exklusiverPort(static_cast<std::uintptr_t>(s)); });
  // The port is known once the socket is bound; requests come only after that.
  auto* gebunden = new int(-1);
  server->set_pre_routing_handler([&app, gebunden](const httplib::Request& req, httplib::Response& res) {
    return vorab(app, *gebunden, req, res);
  });
  // Reached only by the exact paths that vorab let through.
  for (const auto& [pfad, handler] : routen()) {
    fuerJedeMethode(*server, alsMuster(pfad), [&app, h = handler](const httplib::Request& req, httplib::Response& res) {
      schreibe(res, api(app, h, alsAnfrage(req)));
    });
  }

  if (port == "0") {
    *gebunden = server->bind_to_any_port("127.0.0.1");
  } else if (server->bind_to_port("127.0.0.1", std::stoi(port))) {
    *gebunden = std::stoi(port);
  }
  if (*gebunden < 0) {
    std::string grund = letzterNetzFehler();
    delete server;
    delete gebunden;
    return std::unexpected(lauschFehler(adresse, grund));
  }
  std::thread([server] { server->listen_after_bind(); }).detach();
  imHintergrund(app, [&app] { sucheImHintergrund(app); });
  imHintergrund(app, [&app] { pruefeUpdate(app); });
  return "http://127.0.0.1:" + std::to_string(*gebunden) + "/#" + app.token;
}

}  // namespace vantiro
