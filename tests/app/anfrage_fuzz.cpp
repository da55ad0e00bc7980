// libFuzzer target: the bytes a connection of the local interface may carry.
// "TOKEN" and "PORT" in the input stand for this run's token and port, so
// that the fuzzer reaches accepted requests. Checked:
// - a refusal is one of the interface's own, and closes the connection;
// - bytes still waiting for the rest of their head stay within its limit;
// - a complete request reads the same when its bytes stand alone (pipelining)
//   and is never complete before its last byte;
// - an API request is complete only with the program's own Host and the
//   token, and no other request ever carries a body (one that announces a
//   body closes its connection, so the body is never read as a request);
// - headers in and body missing is only said of an API request that a full
//   body then completes;
// - the envelope runs a handler exactly when the token is given, in the
//   language the request names, and its reply is JSON; every other request is
//   answered with a built-in file or 404.
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/server.h"
#include "core/sprache.h"
#include "core/text.h"

using namespace vantiro;

namespace {

constexpr int port = 48123;

void pruefe(bool bedingung) {
  if (!bedingung) std::abort();
}

App& app() {
  static App* a = [] {
    // No saved connection of the machine's user is read.
    auto leer = std::filesystem::temp_directory_path() / "vantiro-anfrage-fuzz";
    std::filesystem::create_directories(leer);
    setenv("VANTIRODOCKS_KONFIG", leer.string().c_str(), 1);
    return NeueApp().release();
  }();
  return *a;
}

void ersetze(std::string& text, std::string_view alt, const std::string& neu) {
  for (size_t p = 0; (p = text.find(alt, p)) != std::string::npos; p += neu.size()) text.replace(p, alt.size(), neu);
}

bool istApi(const std::string& pfad) {
  const auto& r = routen();
  return std::any_of(r.begin(), r.end(), [&](const auto& e) { return e.first == pfad; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  App& a = app();
  std::string puffer(reinterpret_cast<const char*>(daten), groesse);
  ersetze(puffer, "TOKEN", a.token);
  ersetze(puffer, "PORT", std::to_string(port));

  Gelesen g = liesAnfrage(a, port, puffer);
  switch (g.lage) {
    case Gelesen::abgewiesen: {
      static constexpr int eigene[] = {400, 403, 413, 414, 431, 501};
      pruefe(std::find(std::begin(eigene), std::end(eigene), g.abweisung.status) != std::end(eigene));
      pruefe(!g.abweisung.koerper.empty());
      break;
    }
    case Gelesen::kopf: {
      pruefe(liesAnfrage(a, port, puffer + std::string(64 * 1024, 'x')).lage == Gelesen::fertig);
      break;
    }
    case Gelesen::fertig: {
      pruefe(g.laenge > 0 && g.laenge <= puffer.size());
      Gelesen allein = liesAnfrage(a, port, std::string_view(puffer).substr(0, g.laenge));
      pruefe(allein.lage == Gelesen::fertig && allein.laenge == g.laenge && allein.anfrage.pfad == g.anfrage.pfad &&
             allein.anfrage.koerper == g.anfrage.koerper && allein.schliessen == g.schliessen);
      for (size_t kuerzer : {g.laenge - 1, g.laenge / 2}) {
        auto lage = liesAnfrage(a, port, std::string_view(puffer).substr(0, kuerzer)).lage;
        pruefe(lage == Gelesen::mehr || lage == Gelesen::kopf);
      }
      std::string host = kopfWert(g.anfrage, "Host");
      if (istApi(g.anfrage.pfad)) {
        pruefe(host == "127.0.0.1:" + std::to_string(port) || host == "localhost:" + std::to_string(port));
        pruefe(kopfWert(g.anfrage, "X-Fenster") == a.token);
      } else {
        pruefe(g.anfrage.koerper.empty());
        bool mitKoerper = false;
        for (const auto& [name, wert] : g.anfrage.kopfzeilen) {
          std::string n = klein(name);
          mitKoerper = mitKoerper || n == "transfer-encoding" ||
                       (n == "content-length" && wert.find_first_not_of('0') != std::string::npos);
        }
        if (mitKoerper) pruefe(g.schliessen);
        Antwort r = beantworte(a, g.anfrage);
        pruefe(r.status == 200 || r.status == 404);
      }
      // The envelope alone, with a handler that echoes the body.
      int aufrufe = 0;
      Sprache vorher = sprache(), waehrend = vorher;
      Handler echo = [&](App&, const Anfrage& an) -> std::expected<std::string, Fehler> {
        ++aufrufe;
        waehrend = sprache();
        if (an.koerper == "fehler") return std::unexpected(Fehler{"kaputt"});
        return std::string("{\"laenge\":") + std::to_string(an.koerper.size()) + "}";
      };
      Antwort r = api(a, echo, g.anfrage);
      bool mitToken = kopfWert(g.anfrage, "X-Fenster") == a.token;
      pruefe(aufrufe == (mitToken ? 1 : 0));
      pruefe(r.status == (!mitToken ? 403 : g.anfrage.koerper == "fehler" ? 400 : 200));
      if (mitToken) {
        std::string genannt = klein(kopfWert(g.anfrage, "X-Sprache"));
        pruefe(waehrend == (genannt.starts_with("de") ? Sprache::de : genannt.empty() ? vorher : Sprache::en));
        rapidjson::Document d;
        d.Parse(r.koerper.data(), r.koerper.size());
        pruefe(!d.HasParseError() && d.IsObject());
      }
      break;
    }
    case Gelesen::mehr:
      pruefe(puffer.size() <= 8 * 1024);
      break;
  }
  return 0;
}
