// The envelope of every API request.
#include <sodium.h>

#include "app/app.h"
#include "app/server.h"
#include "core/json.h"
#include "core/sprache.h"
#include "core/text.h"

namespace vantiro {

std::string kopfWert(const Anfrage& a, std::string_view name) {
  std::string gesucht = klein(name);
  for (const auto& [n, w] : a.kopfzeilen)
    if (klein(n) == gesucht) return w;
  return "";
}

std::optional<Sprache> anfrageSprache(const Anfrage& a) {
  std::string s = klein(kopfWert(a, "X-Sprache"));
  if (s.empty()) return std::nullopt;
  return s.starts_with("de") ? Sprache::de : Sprache::en;
}

bool tokenPasst(const App& app, std::string_view token) {
  return token.size() == app.token.size() && sodium_memcmp(token.data(), app.token.data(), token.size()) == 0;
}

Antwort api(App& app, const Handler& h, const Anfrage& a) {
  if (a.pfad != einloesePfad && !tokenPasst(app, kopfWert(a, "X-Fenster")))
    return Antwort{403, "text/plain; charset=utf-8", "nein\n", false};
  // The process-wide value follows the page for what is said outside any
  // request; the reply itself is wholly in this request's language, fixed
  // now, whatever requests beside it ask for.
  std::optional<Sprache> eigene = anfrageSprache(a);
  if (eigene) setzeSprachwert(*eigene);
  FadenSprache sprachSchutz(eigene.value_or(prozessSprache()));
  Zeitpunkt jetztDa = jetzt(*app.uhr);
  {
    std::lock_guard lock(app.zMu);
    app.kontakt = jetztDa;
  }
  auto ergebnis = h(app, a);
  Antwort antwort{200, "application/json; charset=utf-8", "", true};
  if (ergebnis) {
    antwort.koerper = *ergebnis + "\n";
  } else {
    // The page shows the sentence, and the system's reason apart below it.
    antwort.status = 400;
    JsonObjekt o;
    o.feld("fehler", jsonString(ergebnis.error().text));
    if (!ergebnis.error().grund.empty()) o.feld("grund", jsonString(ergebnis.error().grund));
    antwort.koerper = o.text() + "\n";
  }
  return antwort;
}

}  // namespace vantiro
