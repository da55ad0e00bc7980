// The only translation unit that compiles cpp-httplib.
#define CPPHTTPLIB_TCP_NODELAY true
// The library's backlog of 5 drops connections when the browser opens several
// at once (page, logo, fonts, status), and each drop costs a one-second retry.
#define CPPHTTPLIB_LISTEN_BACKLOG 128
#include <httplib.h>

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

void statischeDatei(const httplib::Request& req, httplib::Response& res) {
  std::string_view name = req.path == "/" ? "index.html" : std::string_view(req.path).substr(1);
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
  server->set_socket_options([](socket_t s) { exklusiverPort(static_cast<std::uintptr_t>(s)); });
  for (const auto& [pfad, handler] : routen()) {
    fuerJedeMethode(*server, alsMuster(pfad), [&app, h = handler](const httplib::Request& req, httplib::Response& res) {
      schreibe(res, api(app, h, alsAnfrage(req)));
    });
  }
  fuerJedeMethode(*server, ".*", statischeDatei);

  int gebunden = -1;
  if (port == "0") {
    gebunden = server->bind_to_any_port("127.0.0.1");
  } else if (server->bind_to_port("127.0.0.1", std::stoi(port))) {
    gebunden = std::stoi(port);
  }
  if (gebunden < 0) {
    std::string grund = letzterNetzFehler();
    delete server;
    return std::unexpected(lauschFehler(adresse, grund));
  }
  std::thread([server] { server->listen_after_bind(); }).detach();
  imHintergrund(app, [&app] { sucheImHintergrund(app); });
  imHintergrund(app, [&app] { pruefeUpdate(app); });
  return "http://127.0.0.1:" + std::to_string(gebunden) + "/#" + app.token;
}

}  // namespace vantiro
