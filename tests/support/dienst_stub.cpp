// Stands in for the Vantiro service in tests: a real HTTPS server on
// 127.0.0.1 with the test CA's certificate. Besides the service's own paths it
// has /steuer/… paths through which a test confirms, expires or breaks a
// pairing, places signed files, and asks what the program sent; and a few
// paths that misbehave on purpose (slow, redirecting, large, failing).
//   dienst-stub PORT CERT KEY BASIS
#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_TCP_NODELAY true
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace {

std::mutex mu;
std::string modus;                          // how the next pairing start is answered
std::map<std::string, std::string> zustand;  // code → "wartet", "fertig", "fremd", "ablauf", "500", "kaputt"
std::map<std::string, std::string> dateien;  // path → content
std::map<std::string, std::string> eigene;   // code → a poll answer a test wrote ("eigen")
// path → how it misbehaves: "kurz" (cut off half-way), "gross:N" (N bytes: the
// placed file, then "x"), "status:N" (the placed file with that status),
// "langsam:N:MS" (N bytes every MS ms), "stockt:N:MS" (N bytes, then nothing)
std::map<std::string, std::string> arten;
std::string letzteStart;                     // what the last pairing start carried
int abfragen = 0, starts = 0;
std::string basis;

// The demo channel that the confirmation page connects (`make run`).
std::string demoJSON() {
  return "{\"status\":\"fertig\",\"kanal\":\"DemoKanal\",\"docks\":[{\"id\":\"feed\",\"titel\":\"Vantiro Feed\",\"url\":\"" +
         basis + "/dock/feed\"},{\"id\":\"chat\",\"titel\":\"Vantiro Chat\",\"url\":\"" + basis + "/dock/chat\"}]}";
}

std::string seite(const std::string& titel, const std::string& inhalt) {
  return "<!doctype html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>" + titel +
         "</title><style>body{font:16px/1.5 system-ui,sans-serif;background:#0c0916;color:#ede9fe;max-width:34em;"
         "margin:3em auto;padding:0 1em}button{font:inherit;padding:.6em 1.4em;border-radius:10px;border:0;"
         "background:#8b5cf6;color:#fff;font-weight:700}b{letter-spacing:3px}</style></head><body>" + inhalt +
         "</body></html>";
}

// Only letters and digits: the code goes into the page and back into a link.
bool schlichterCode(const std::string& code) {
  return !code.empty() && std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isalnum(c); });
}

std::string docksJSON(const std::string& host) {
  return "[{\"id\":\"feed\",\"titel\":\"Aktivität\",\"url\":\"" + host + "/dock/feed?k=1&t=2\"},"
         "{\"id\":\"chat\",\"titel\":\"Chat <live>\",\"url\":\"" + host + "/dock/chat\"}]";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "dienst-stub PORT CERT KEY BASIS\n");
    return 2;
  }
  basis = argv[4];
  httplib::SSLServer s(argv[2], argv[3]);
  if (!s.is_valid()) return 1;
  s.set_payload_max_length(64 * 1024 * 1024);
  // Stalled and slow replies hold a worker each (a client's TLS goodbye looks
  // like a live peer, so a hold runs its full length): room for them beside
  // the test runs that share this stand-in.
  s.new_task_queue = [] { return new httplib::ThreadPool(32); };

  s.Post("/api/obs/koppeln", [](const httplib::Request& q, httplib::Response& r) {
    std::lock_guard l(mu);
    ++starts;
    letzteStart = q.get_header_value("User-Agent") + "|" + q.get_header_value("Content-Type") + "|" + q.body;
    if (modus == "429") {
      r.status = 429;
      r.set_content("{\"code\":\"x\",\"geheim\":\"y\",\"kennwort\":\"z\"}", "application/json");
      return;
    }
    std::string n = std::to_string(starts);
    zustand["c" + n] = "wartet";
    std::string geheim = modus == "ohnegeheim" ? "" : "g" + n;
    r.status = modus == "201" ? 201 : 200;
    r.set_content("{\"code\":\"c" + n + "\",\"geheim\":\"" + geheim + "\",\"kennwort\":\"Wort" + n +
                      "\",\"adresse\":\"https://anderswo.example/falle\"}",
                  "application/json");
  });
  s.Get("/api/obs/koppeln", [](const httplib::Request& q, httplib::Response& r) {
    std::lock_guard l(mu);
    ++abfragen;
    std::string code = q.get_param_value("code");
    if (!zustand.contains(code) || q.get_header_value("X-Koppel-Geheim") != "g" + code.substr(1)) {
      r.status = 404;
      return;
    }
    const std::string& z = zustand[code];
    if (z == "ablauf") {
      r.status = 404;
    } else if (z == "500" || z == "503" || z == "429") {
      r.status = std::stoi(z);
    } else if (z == "kaputt") {
      r.set_content("kein json", "text/plain");
    } else if (z == "fertig" || z == "fremd") {
      r.set_content("{\"status\":\"fertig\",\"kanal\":\"Kanal & <Freunde>\",\"docks\":" +
                        docksJSON(z == "fremd" ? "https://anderswo.example" : basis) + "}",
                    "application/json");
    } else if (z == "demo") {
      r.set_content(demoJSON(), "application/json");
    } else if (z == "eigen") {
      r.set_content(eigene[code], "application/json");
    } else if (z == "leer") {
      r.set_content("{\"status\":\"fertig\",\"kanal\":\"k\",\"docks\":[]}", "application/json");
    } else {
      r.set_content("{\"status\":\"wartet\"}", "application/json");
    }
  });

  // The service's confirmation page, where the streamer confirms a pairing
  // (here for the demo channel), and its dock pages.
  s.Get("/obs/verbinden", [](const httplib::Request& q, httplib::Response& r) {
    std::lock_guard l(mu);
    std::string code = q.get_param_value("code");
    if (!schlichterCode(code) || !zustand.contains(code)) {
      r.status = 404;
      r.set_content(seite("Vantiro", "<h1>Diese Anfrage gibt es nicht (mehr).</h1>"), "text/html; charset=utf-8");
      return;
    }
    std::string kennwort = "Wort" + code.substr(1);
    r.set_content(seite("Vantiro: OBS verbinden",
                        "<h1>OBS mit Vantiro verbinden</h1><p>Das Programm zeigt dieses Kennwort: <b>" + kennwort +
                            "</b></p><form method=\"post\" action=\"/obs/verbinden?code=" + code +
                            "\"><button type=\"submit\">Verbinden</button></form>"),
                  "text/html; charset=utf-8");
  });
  s.Post("/obs/verbinden", [](const httplib::Request& q, httplib::Response& r) {
    std::lock_guard l(mu);
    std::string code = q.get_param_value("code");
    auto z = zustand.find(code);
    if (z == zustand.end() || z->second != "wartet") {
      r.status = 404;
      r.set_content(seite("Vantiro", "<h1>Diese Anfrage ist schon beantwortet oder abgelaufen.</h1>"),
                    "text/html; charset=utf-8");
      return;
    }
    zustand[code] = "demo";
    r.set_content(seite("Vantiro: verbunden", "<h1>Verbunden.</h1><p>Du kannst dieses Fenster schließen.</p>"),
                  "text/html; charset=utf-8");
  });
  s.Get(R"(/dock/(\w+))", [](const httplib::Request& q, httplib::Response& r) {
    std::string id = q.matches[1];
    r.set_content(seite("Vantiro " + id, "<h1>Vantiro " + id + "</h1><p>Hier erscheint in OBS dein " +
                                            (id == "chat" ? "Chat." : "Aktivitätsfeed.") + "</p>"),
                  "text/html; charset=utf-8");
  });

  s.Post("/steuer/modus", [](const httplib::Request& q, httplib::Response&) {
    std::lock_guard l(mu);
    modus = q.get_param_value("m");
  });
  s.Post("/steuer/koppel", [](const httplib::Request& q, httplib::Response&) {
    std::lock_guard l(mu);
    zustand[q.get_param_value("code")] = q.get_param_value("zustand");
  });
  s.Post("/steuer/antwort", [](const httplib::Request& q, httplib::Response&) {
    std::lock_guard l(mu);
    zustand[q.get_param_value("code")] = "eigen";
    eigene[q.get_param_value("code")] = q.body;
  });
  s.Get("/steuer/letzte", [](const httplib::Request&, httplib::Response& r) {
    std::lock_guard l(mu);
    r.set_content(letzteStart + "|" + std::to_string(abfragen) + "|" + std::to_string(starts), "text/plain");
  });
  s.Put("/steuer/datei", [](const httplib::Request& q, httplib::Response&) {
    std::lock_guard l(mu);
    dateien[q.get_param_value("pfad")] = q.body;
    arten.erase(q.get_param_value("pfad"));
  });
  s.Delete("/steuer/datei", [](const httplib::Request& q, httplib::Response&) {
    std::lock_guard l(mu);
    dateien.erase(q.get_param_value("pfad"));
    arten.erase(q.get_param_value("pfad"));
  });
  s.Post("/steuer/art", [](const httplib::Request& q, httplib::Response&) {
    std::lock_guard l(mu);
    arten[q.get_param_value("pfad")] = q.get_param_value("art");
  });

  s.Get("/test/langsam", [](const httplib::Request& q, httplib::Response& r) {
    int vorher = std::stoi(q.get_param_value("vorher"));  // ms before the headers
    int n = std::stoi(q.get_param_value("n"));            // bytes, one every `ms`
    int ms = std::stoi(q.get_param_value("ms"));
    std::this_thread::sleep_for(std::chrono::milliseconds(vorher));
    r.set_chunked_content_provider("text/plain", [n, ms, i = 0](size_t, httplib::DataSink& sink) mutable {
      if (i++ >= n) {
        sink.done();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      return sink.write("x", 1);
    });
  });
  s.Get("/test/umleitung", [](const httplib::Request& q, httplib::Response& r) {
    int n = std::stoi(q.get_param_value("n"));
    if (n == 0) {
      r.set_content("ziel", "text/plain");
    } else {
      r.set_redirect("/test/umleitung?n=" + std::to_string(n - 1));
    }
  });
  // A redirect to the address given, as a mirror or a CDN might send one.
  s.Get("/test/weiter", [](const httplib::Request& q, httplib::Response& r) { r.set_redirect(q.get_param_value("ziel")); });
  s.Get("/test/gross", [](const httplib::Request& q, httplib::Response& r) {
    r.set_content(std::string(std::stoul(q.get_param_value("n")), 'x'), "application/octet-stream");
  });
  s.Get("/test/agent", [](const httplib::Request& q, httplib::Response& r) {
    std::string alle;
    auto [von, bis] = q.headers.equal_range("User-Agent");
    for (auto it = von; it != bis; ++it) alle += (alle.empty() ? "" : "|") + it->second;
    r.set_content(alle, "text/plain");
  });
  s.Get("/test/status", [](const httplib::Request& q, httplib::Response& r) {
    r.status = std::stoi(q.get_param_value("c"));
    r.set_content("{\"status\":\"wartet\"}", "application/json");
  });
  // A request line in absolute form, as Wine's WinHTTP sends it through a
  // proxy's tunnel: the placed file of the path.
  s.Get(R"(https://[^/]+(/.*))", [](const httplib::Request& q, httplib::Response& r) {
    std::lock_guard l(mu);
    if (auto d = dateien.find(q.matches[1]); d != dateien.end()) {
      r.set_content(d->second, "application/octet-stream");
    } else {
      r.status = 404;
    }
  });
  s.Get(".*", [](const httplib::Request& q, httplib::Response& r) {
    std::lock_guard l(mu);
    if (auto art = arten.find(q.path); art != arten.end() && art->second.starts_with("gross:")) {
      // N bytes: the placed file's first, then "x".
      size_t n = std::stoul(art->second.substr(6));
      std::string anfang = dateien.contains(q.path) ? dateien[q.path] : "";
      r.set_content_provider(n, "application/octet-stream", [n, anfang](size_t von, size_t, httplib::DataSink& sink) {
        static const std::string block(65536, 'x');
        if (von < anfang.size()) return sink.write(anfang.data() + von, std::min(anfang.size(), n) - von);
        return sink.write(block.data(), std::min(block.size(), n - von));
      });
      return;
    }
    if (auto art = arten.find(q.path); art != arten.end() && art->second.starts_with("status:") && dateien.contains(q.path)) {
      r.status = std::stoi(art->second.substr(7));
      r.set_content(dateien[q.path], "application/octet-stream");
      return;
    }
    if (auto art = arten.find(q.path); art != arten.end() && art->second.starts_with("langsam:") && dateien.contains(q.path)) {
      // "langsam:N:MS": the placed file with its length, N bytes every MS milliseconds.
      size_t schritt = std::stoul(art->second.substr(8));
      int ms = std::stoi(art->second.substr(art->second.find(':', 8) + 1));
      std::string inhalt = dateien[q.path];
      r.set_content_provider(inhalt.size(), "application/octet-stream",
                             [inhalt, schritt, ms](size_t von, size_t, httplib::DataSink& sink) {
                               std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                               return sink.write(inhalt.data() + von, std::min(schritt, inhalt.size() - von));
                             });
      return;
    }
    if (auto art = arten.find(q.path); art != arten.end() && art->second.starts_with("stockt:") && dateien.contains(q.path)) {
      // "stockt:N:MS": the placed file's length, its first N bytes at once, then
      // nothing for MS milliseconds (less once the client has gone), then the
      // connection closes.
      size_t anfang = std::stoul(art->second.substr(7));
      int ms = std::stoi(art->second.substr(art->second.find(':', 7) + 1));
      std::string inhalt = dateien[q.path];
      anfang = std::min(anfang, inhalt.size());
      r.set_content_provider(inhalt.size(), "application/octet-stream",
                             [inhalt, anfang, ms](size_t von, size_t, httplib::DataSink& sink) {
                               if (von < anfang) return sink.write(inhalt.data() + von, anfang - von);
                               for (int i = 0; i < ms / 100 && sink.is_writable(); ++i)
                                 std::this_thread::sleep_for(std::chrono::milliseconds(100));
                               return false;
                             });
      return;
    }
    if (auto art = arten.find(q.path); art != arten.end() && art->second == "kurz" && dateien.contains(q.path)) {
      // The declared length, then half the bytes, then the connection closes.
      std::string inhalt = dateien[q.path];
      r.set_content_provider(inhalt.size(), "application/octet-stream", [inhalt](size_t von, size_t, httplib::DataSink& sink) {
        if (von >= inhalt.size() / 2) return false;
        return sink.write(inhalt.data(), inhalt.size() / 2);
      });
      return;
    }
    auto it = dateien.find(q.path);
    if (it == dateien.end()) {
      r.status = 404;
    } else {
      r.set_content(it->second, "application/json");
    }
  });

  // Without SO_REUSEPORT: a stand-in left over from another run must make
  // this one fail to start, not share the port with it.
  s.set_socket_options([](socket_t sock) {
    int ja = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja);
  });
  // The test ports lie in the system's range for outgoing connections: one
  // may hold the port for a moment, so binding is tried for a few seconds.
  bool gebunden = false;
  for (int versuch = 0; versuch < 80 && !gebunden; ++versuch) {
    gebunden = s.bind_to_port("127.0.0.1", std::stoi(argv[1]));
    if (!gebunden) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!gebunden) {
    std::fprintf(stderr, "port %s is taken\n", argv[1]);
    return 1;
  }
  std::printf("bereit\n");
  std::fflush(stdout);
  s.listen_after_bind();
}
