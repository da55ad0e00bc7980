// The local interface: a small HTTP/1.1 server on 127.0.0.1.
//
// One thread waits for all connections at once (poll, no busy loop, no limit
// on descriptor numbers), reads requests and sends answers as each socket
// takes them. A complete API request goes to a worker, so a slow request (a
// folder dialog left open) never holds up the status polls; built-in files
// are answered from memory by the serving thread itself. Idle connections,
// and clients that never read their answers, cost no thread at all. A
// connection has at most one request in work: the next one in its buffer is
// taken once the answer before it has gone out.
#include "app/server.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "app/ui_dateien.h"
#include "core/sprache.h"
#include "core/text.h"
#include "platform/netz.h"
#include "platform/prozess.h"

namespace vantiro {

namespace {

using namespace std::chrono_literals;
using Takt = std::chrono::steady_clock;

// Every request of the page carries a few hundred bytes at most, and its
// target far fewer than this.
constexpr size_t maxZiel = 2048;
constexpr size_t maxKopf = 8 * 1024;
constexpr size_t maxKoerper = 64 * 1024;
// From a request's first byte to its last header line.
constexpr auto kopfFrist = 10s;
// A connection without a request, or waiting for the rest of a body.
constexpr auto ruheFrist = 60s;
constexpr auto sendeFrist = 10s;
// Beyond this the longest-waiting idle connection makes room for a new one.
constexpr size_t maxAnschluesse = 512;
// Requests handled at the same time; more wait for a free worker.
constexpr int maxArbeiter = 32;
constexpr auto arbeiterVerweilen = 2s;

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

Antwort statischeDatei(std::string_view pfad) {
  // A target without a leading slash ("?x", "*") names no file.
  std::string_view name = pfad == "/" ? "index.html" : pfad.starts_with('/') ? pfad.substr(1) : "";
  if (const UiDatei* d = name.empty() ? nullptr : uiDatei(name))
    return {200, std::string(inhaltsTyp(name)), std::string(d->inhalt), false};
  return {404, "text/plain; charset=utf-8", "404 nicht gefunden\n", false};
}

const Handler* handlerFuer(std::string_view pfad) {
  for (const auto& [p, h] : routen())
    if (p == pfad) return &h;
  return nullptr;
}

Gelesen abgewiesen(int status, std::string text) {
  Gelesen g;
  g.lage = Gelesen::abgewiesen;
  g.schliessen = true;
  g.abweisung = {status, "text/plain; charset=utf-8", std::move(text), false};
  return g;
}

bool istTokenZeichen(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Whether a comma-separated header value lists the word (any letter case).
bool hatToken(std::string_view liste, std::string_view gesucht) {
  for (size_t pos = 0; pos <= liste.size();) {
    size_t komma = std::min(liste.find(',', pos), liste.size());
    if (klein(trimme(liste.substr(pos, komma - pos))) == gesucht) return true;
    pos = komma + 1;
  }
  return false;
}

bool nurZiffern(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view grundText(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    default: return "Status";
  }
}

}  // namespace

Gelesen liesAnfrage(const App& app, int port, std::string_view puffer) {
  // Empty lines before a request are skipped, as HTTP asks.
  size_t anfang = 0;
  while (anfang < puffer.size() && (puffer[anfang] == '\r' || puffer[anfang] == '\n')) ++anfang;
  // The head: lines up to the first empty one, each ended by LF or CR LF.
  std::vector<std::string_view> zeilen;
  size_t pos = anfang, kopfEnde = std::string_view::npos;
  for (size_t lf; (lf = puffer.find('\n', pos)) != std::string_view::npos; pos = lf + 1) {
    std::string_view zeile = puffer.substr(pos, lf - pos);
    if (zeile.ends_with('\r')) zeile.remove_suffix(1);
    if (zeile.empty()) {
      kopfEnde = lf + 1;
      break;
    }
    zeilen.push_back(zeile);
  }
  // A request line (method, target, version) beyond the target's limit: 414.
  size_t ersteZeile = zeilen.empty() ? puffer.size() - anfang : zeilen[0].size();
  if (ersteZeile > maxZiel + 32) return abgewiesen(414, "zu lang\n");
  // Counted from the buffer's start: empty lines before the request count too.
  size_t kopfGroesse = kopfEnde == std::string_view::npos ? puffer.size() : kopfEnde;
  if (kopfGroesse > maxKopf) return abgewiesen(431, "zu gross\n");
  if (kopfEnde == std::string_view::npos) return {};

  // The request line: method, target and version, split by single spaces.
  std::string_view zeile = zeilen[0];
  size_t l1 = zeile.find(' '), l2 = l1 == std::string_view::npos ? l1 : zeile.find(' ', l1 + 1);
  if (l2 == std::string_view::npos || zeile.find(' ', l2 + 1) != std::string_view::npos) return abgewiesen(400, "kaputt\n");
  std::string_view methode = zeile.substr(0, l1), ziel = zeile.substr(l1 + 1, l2 - l1 - 1), version = zeile.substr(l2 + 1);
  if (ziel.size() > maxZiel) return abgewiesen(414, "zu lang\n");
  if (methode.empty() || !std::all_of(methode.begin(), methode.end(), istTokenZeichen) || ziel.empty() ||
      std::any_of(ziel.begin(), ziel.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }) ||
      (version != "HTTP/1.1" && version != "HTTP/1.0"))
    return abgewiesen(400, "kaputt\n");

  Gelesen g;
  g.anfrage.methode = methode;
  g.anfrage.pfad = ziel.substr(0, ziel.find('?'));
  for (size_t i = 1; i < zeilen.size(); ++i) {
    std::string_view z = zeilen[i];
    size_t doppelpunkt = z.find(':');
    std::string_view name = z.substr(0, doppelpunkt);
    // A name must be a token: this also refuses folded lines and spaces before the colon.
    if (doppelpunkt == std::string_view::npos || name.empty() || !std::all_of(name.begin(), name.end(), istTokenZeichen))
      return abgewiesen(400, "kaputt\n");
    std::string_view wert = z.substr(doppelpunkt + 1);
    while (!wert.empty() && (wert.front() == ' ' || wert.front() == '\t')) wert.remove_prefix(1);
    while (!wert.empty() && (wert.back() == ' ' || wert.back() == '\t')) wert.remove_suffix(1);
    if (std::any_of(wert.begin(), wert.end(), [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f; }))
      return abgewiesen(400, "kaputt\n");
    g.anfrage.kopfzeilen.emplace_back(name, wert);
  }

  // The body's length: one plain decimal number, or none. A bad one is
  // refused after the API's own checks, so that a request without the token
  // learns nothing beyond its 403.
  size_t laenge = 0;
  bool laengeDa = false, uebertragung = false;
  int laengeFehler = 0;
  std::vector<std::string> hosts;
  for (const auto& [name, wert] : g.anfrage.kopfzeilen) {
    std::string n = klein(name);
    if (n == "content-length") {
      if (!nurZiffern(wert)) {
        laengeFehler = 400;
      } else if (wert.size() > 9) {
        laengeFehler = laengeFehler ? laengeFehler : 413;
      } else {
        size_t l = std::stoul(wert);
        if (laengeDa && l != laenge) laengeFehler = 400;
        laenge = l;
        laengeDa = true;
      }
    } else if (n == "transfer-encoding") {
      uebertragung = true;
    } else if (n == "host") {
      hosts.push_back(wert);
    } else if (n == "connection") {
      g.schliessen = g.schliessen || hatToken(wert, "close");
    }
  }
  if (version == "HTTP/1.0" && !hatToken(kopfWert(g.anfrage, "Connection"), "keep-alive")) g.schliessen = true;
  auto laengeAbweisung = [&] { return abgewiesen(laengeFehler, laengeFehler == 413 ? "zu gross\n" : "kaputt\n"); };

  if (!handlerFuer(g.anfrage.pfad)) {
    if (laengeFehler) return laengeAbweisung();
    // A built-in file, or 404; a body is never read, and the connection then
    // closes so that no rest of it is taken for a next request.
    if (laenge > 0 || uebertragung) g.schliessen = true;
    g.lage = Gelesen::fertig;
    g.laenge = kopfEnde;
    return g;
  }
  // An API request goes on only with the program's own address in Host (a
  // page under another name that resolves to 127.0.0.1 is refused), the
  // token, and a body of a sensible size; a refused body is never read.
  std::string p = std::to_string(port);
  if (hosts.size() != 1 || (hosts[0] != "127.0.0.1:" + p && hosts[0] != "localhost:" + p))
    return abgewiesen(403, "nein\n");
  // The one request without it: the code of the browser's address for the token.
  if (g.anfrage.pfad != einloesePfad && !tokenPasst(app, kopfWert(g.anfrage, "X-Fenster")))
    return abgewiesen(403, "nein\n");
  if (laengeFehler) return laengeAbweisung();
  if (uebertragung) return abgewiesen(501, "nur mit Content-Length\n");
  if (laenge > maxKoerper) return abgewiesen(413, "zu gross\n");
  if (puffer.size() - kopfEnde < laenge) {
    g.lage = Gelesen::kopf;
    return g;
  }
  g.anfrage.koerper = puffer.substr(kopfEnde, laenge);
  g.lage = Gelesen::fertig;
  g.laenge = kopfEnde + laenge;
  return g;
}

Antwort beantworte(App& app, const Anfrage& a) {
  if (const Handler* h = handlerFuer(a.pfad)) return api(app, *h, a);
  return statischeDatei(a.pfad);
}

std::string alsHttp(const Antwort& a, bool schliessen, bool ohneKoerper) {
  std::string t = "HTTP/1.1 " + std::to_string(a.status) + " " + std::string(grundText(a.status)) +
                  "\r\nContent-Type: " + a.typ + "\r\nContent-Length: " + std::to_string(a.koerper.size()) + "\r\n";
  if (a.keinCache) t += "Cache-Control: no-store\r\n";
  if (schliessen) t += "Connection: close\r\n";
  t += "\r\n";
  if (!ohneKoerper) t += a.koerper;
  return t;
}

namespace {

struct Anschluss {
  Sockel s = keinSockel;
  std::string puffer;
  Takt::time_point frist;
  bool kopfDa = false;  // the headers are in, the body is not yet
  bool zu = false;
  std::string ausgang;  // an answer still to send, from `gesendet` on
  size_t gesendet = 0;
  bool schliessenNachSenden = false;
  bool vertraut = false;  // has carried a request with the token
};

struct Auftrag {
  std::unique_ptr<Anschluss> an;
  Anfrage anfrage;
  bool schliessen = false;
};

struct Server {
  App& app;
  int port;
  Sockel lauscher;
  Sockel wecker;
  // Owned by the serving thread: the connections it waits on.
  std::vector<std::unique_ptr<Anschluss>> offen;
  size_t inArbeit = 0;
  // Shared with the workers.
  std::mutex m;
  std::deque<Auftrag> warteschlange;
  std::vector<std::unique_ptr<Anschluss>> zurueck;
  int arbeiter = 0;
  int wartend = 0;  // workers waiting for the next request
  std::condition_variable neuerAuftrag;
};

void gibZurueck(Server& s, std::unique_ptr<Anschluss> an) {
  {
    std::lock_guard lock(s.m);
    s.zurueck.push_back(std::move(an));
  }
  wecke(s.wecker);
}

// Answers queued requests until none is left. The last worker then waits a
// moment for the next one (a page polls the status): no thread is made and
// ended for each poll. A handler that throws gets the request a 500 and its
// connection closed, never the process ended.
void arbeite(Server& s) {
  for (;;) {
    Auftrag a;
    bool leer = false;
    {
      std::unique_lock lock(s.m);
      if (s.warteschlange.empty()) {
        if (s.arbeiter > 1) {
          --s.arbeiter;
          return;
        }
        ++s.wartend;
        s.neuerAuftrag.wait_for(lock, arbeiterVerweilen, [&s] { return !s.warteschlange.empty(); });
        --s.wartend;
        if (s.warteschlange.empty()) {
          --s.arbeiter;
          return;
        }
      }
      a = std::move(s.warteschlange.front());
      s.warteschlange.pop_front();
      leer = s.warteschlange.empty();
    }
    Antwort antwort;
    try {
      antwort = beantworte(s.app, a.anfrage);
    } catch (...) {
      antwort = {500, "text/plain; charset=utf-8", "Fehler\n", false};
      a.schliessen = true;
    }
    // The serving thread sends it as the socket takes it: a client that
    // never reads holds no worker.
    a.an->ausgang = alsHttp(antwort, a.schliessen, a.anfrage.methode == "HEAD");
    a.an->schliessenNachSenden = a.schliessen;
    gibZurueck(s, std::move(a.an));
    // A burst of requests is answered: what it needed goes back.
    if (leer) gibSpeicherZurueck();
  }
}

// Queues the request for a waiting worker, or starts one when fewer than the
// limit run; a worker that cannot be started leaves it queued for the
// running ones.
void vergib(Server& s, Auftrag a) {
  ++s.inArbeit;
  std::lock_guard lock(s.m);
  s.warteschlange.push_back(std::move(a));
  // A waiting worker takes it, when there is one for each queued request:
  // a status is never left behind a set-up queued before it.
  if (static_cast<size_t>(s.wartend) >= s.warteschlange.size()) {
    s.neuerAuftrag.notify_one();
    return;
  }
  if (s.arbeiter >= maxArbeiter) return;
  ++s.arbeiter;
  try {
    std::thread([&s] { arbeite(s); }).detach();
  } catch (const std::system_error&) {
    --s.arbeiter;
  }
}

// Reads what the buffer holds: a complete request goes to a worker (and the
// connection with it), a refusal is sent and the connection closed. False
// when the connection stays with the serving thread.
bool werte(Server& s, std::unique_ptr<Anschluss>& an) {
  Gelesen g = liesAnfrage(s.app, s.port, an->puffer);
  an->kopfDa = g.lage == Gelesen::kopf;
  switch (g.lage) {
    case Gelesen::mehr:
    case Gelesen::kopf:
      return false;
    case Gelesen::abgewiesen:
      // A few bytes into an empty send buffer: this does not wait.
      sendeAlles(an->s, alsHttp(g.abweisung, true, false), 0ms);
      an->zu = true;
      return false;
    case Gelesen::fertig:
      an->puffer.erase(0, g.laenge);
      if (handlerFuer(g.anfrage.pfad)) {
        an->vertraut = g.anfrage.pfad != einloesePfad;  // only a request with the token gets here
        vergib(s, {std::move(an), std::move(g.anfrage), g.schliessen});
        return true;
      }
      // A built-in file (or 404) from memory, right here.
      an->ausgang = alsHttp(statischeDatei(g.anfrage.pfad), g.schliessen, g.anfrage.methode == "HEAD");
      an->schliessenNachSenden = g.schliessen;
      return false;
  }
  return false;
}

// A connection's time limit: a request's headers have kopfFrist from its
// first byte, however slowly they come; otherwise it may rest for ruheFrist.
// An answer must make progress within sendeFrist.
void setzeFrist(Anschluss& an) {
  an.frist = Takt::now() + (!an.ausgang.empty() ? sendeFrist : an.puffer.empty() ? ruheFrist : kopfFrist);
}

// Sends what the socket takes of the waiting answer, then takes the next
// request in the buffer, until one goes to a worker (true), an answer waits
// for the socket, or the buffer holds no complete request.
bool weiter(Server& s, std::unique_ptr<Anschluss>& an) {
  for (;;) {
    if (!an->ausgang.empty()) {
      long n = sende(an->s, std::string_view(an->ausgang).substr(an->gesendet));
      if (n == netzFehler) {
        an->zu = true;
        return false;
      }
      if (n > 0) {
        an->gesendet += static_cast<size_t>(n);
        an->frist = Takt::now() + sendeFrist;
      }
      if (an->gesendet < an->ausgang.size()) return false;
      std::string().swap(an->ausgang);  // its memory goes back too
      an->gesendet = 0;
      if (an->schliessenNachSenden) {
        an->zu = true;
        return false;
      }
      setzeFrist(*an);
    }
    if (an->puffer.empty()) return false;
    bool kopfVorher = an->kopfDa;
    if (werte(s, an)) return true;
    if (an->zu || an->ausgang.empty()) {
      // Once the headers are in, the body may take as long as a rest.
      if (an->kopfDa && !kopfVorher) an->frist = Takt::now() + ruheFrist;
      return false;
    }
    setzeFrist(*an);
  }
}

void diene(Server& s) {
  std::vector<Warten> liste;
  for (;;) {
    // Connections back from the workers: a request already in their buffer
    // (pipelined) is taken at once.
    std::vector<std::unique_ptr<Anschluss>> heim;
    {
      std::lock_guard lock(s.m);
      heim.swap(s.zurueck);
    }
    for (auto& an : heim) {
      --s.inArbeit;
      if (an->zu) {
        schliesse(an->s);
        continue;
      }
      setzeFrist(*an);
      if (!weiter(s, an)) s.offen.push_back(std::move(an));
    }
    // Closed and expired connections go; a request whose headers are not
    // complete in time is dropped without an answer.
    auto jetztT = Takt::now();
    std::erase_if(s.offen, [&](const std::unique_ptr<Anschluss>& an) {
      if (!an) return true;  // handed to a worker, or made room
      if (!an->zu && an->frist > jetztT) return false;
      schliesse(an->s);
      return true;
    });

    liste.assign({{s.lauscher}, {s.wecker}});
    auto naechste = Takt::time_point::max();
    // Answers not on their way yet, told before each wait: the end of the
    // program waits for the answer of the work it let finish.
    size_t offeneAntworten = s.inArbeit;
    for (const auto& an : s.offen) {
      // An answer waiting for the socket first; no new request meanwhile.
      liste.push_back({an->s, !an->ausgang.empty()});
      offeneAntworten += !an->ausgang.empty();
      naechste = std::min(naechste, an->frist);
    }
    s.app.antwortenOffen.store(static_cast<int>(offeneAntworten));
    int ms = -1;
    if (naechste != Takt::time_point::max())
      ms = static_cast<int>(std::clamp<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(naechste - jetztT).count() + 1, 0, 60'000));
    warte(liste, ms);

    if (liste[1].bereit) leere(s.wecker);
    for (size_t i = 2; i < liste.size(); ++i) {
      if (!liste[i].bereit) continue;
      auto& an = s.offen[i - 2];
      if (!an->ausgang.empty()) {
        (void)weiter(s, an);  // with a worker now, or still sending
        continue;
      }
      char block[16 * 1024];
      long n = lies(an->s, block, sizeof block);
      if (n == nochNichts) continue;
      if (n <= 0) {
        an->zu = true;
        continue;
      }
      bool neu = an->puffer.empty();
      an->puffer.append(block, static_cast<size_t>(n));
      if (neu) setzeFrist(*an);
      (void)weiter(s, an);  // a worker's slot is empty now
    }
    if (liste[0].bereit) {
      for (Sockel neu; (neu = nimmAn(s.lauscher)) != keinSockel;) {
        size_t belegt = s.inArbeit;
        for (const auto& an : s.offen) belegt += an != nullptr;
        if (belegt >= maxAnschluesse) {
          // Room for the newcomer: of the waiting connections, those that
          // never carried the token go first (the page's own kept-alive
          // connection stays), each group the one nearest its time limit
          // first; with all of them at work, the newcomer goes.
          std::unique_ptr<Anschluss>* alt = nullptr;
          auto eher = [](const Anschluss& a, const Anschluss& b) {
            return a.vertraut != b.vertraut ? !a.vertraut : a.frist < b.frist;
          };
          for (auto& an : s.offen)
            if (an && (!alt || eher(*an, **alt))) alt = &an;
          if (!alt) {
            schliesse(neu);
            continue;
          }
          schliesse((*alt)->s);
          alt->reset();
        }
        auto an = std::make_unique<Anschluss>();
        an->s = neu;
        setzeFrist(*an);
        s.offen.push_back(std::move(an));
      }
    }
  }
}

}  // namespace

Fehler lauschFehler(const std::string& adresse, std::string grund) {
  return {zweisprachig("Die lokale Schnittstelle auf " + adresse + " ließ sich nicht öffnen.",
                       "The local interface on " + adresse + " could not be opened."),
          std::move(grund)};
}

std::expected<std::string, Fehler> Starte(App& app, const std::string& port) {
  std::string adresse = "127.0.0.1:" + port;
  if (!nurZiffern(port) || port.size() > 5 || std::stoi(port) > 65535) return std::unexpected(lauschFehler(adresse, "invalid port"));
  auto lauscher = lausche(std::stoi(port));
  if (!lauscher) return std::unexpected(lauschFehler(adresse, lauscher.error()));
  auto wecker = weckSockel();
  if (!wecker) {
    schliesse(lauscher->first);
    return std::unexpected(lauschFehler(adresse, wecker.error()));
  }
  // Never destroyed: the interface serves until the process ends.
  auto* server = new Server{app, lauscher->second, lauscher->first, *wecker, {}, 0, {}, {}, {}, 0};
  std::thread([server] { diene(*server); }).detach();
  imHintergrund(app, [&app] { sucheImHintergrund(app); });
  imHintergrund(app, [&app] { pruefeUpdate(app); });
  return "http://127.0.0.1:" + std::to_string(server->port) + "/#" + app.token;
}

}  // namespace vantiro
