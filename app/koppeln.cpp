#include "app/koppeln.h"

#include "core/json.h"
#include "service/dienst.h"
#include "service/verbindung.h"

namespace vantiro {

namespace {

// Opens the pairing's address in the browser. A browser that does not open
// does not end the pairing, which waits all the same: the page shows the
// address to open by hand ("browser": false); the opener's own reason (a
// tool's exit code) would tell the user nothing.
std::string browserAntwort(const std::string& adresse) {
  auto r = openInBrowser(adresse);
  return JsonObjekt().feld("ok", jsonBool(true)).feld("browser", jsonBool(r.has_value())).text();
}

}  // namespace

std::expected<std::string, Fehler> verbinden(App& app, const Anfrage&) {
  std::shared_ptr<const Koppel> laufend;
  {
    std::lock_guard lock(app.zMu);
    if (app.koppel && app.koppelStat == KoppelStatus::wartet &&
        jetzt(*app.uhr) - app.koppelSeit < app.koppelZeiten.wiederverwenden)
      laufend = app.koppel;
  }
  if (laufend) return browserAntwort(laufend->adresse);
  auto k = KoppelStart();  // no lock held while the service answers
  if (!k) return std::unexpected(k.error());
  auto neu = std::make_shared<const Koppel>(std::move(*k));
  {
    std::lock_guard lock(app.zMu);
    app.koppel = neu;
    app.koppelSeit = jetzt(*app.uhr);
    app.koppelStat = KoppelStatus::wartet;
    app.koppelText = {};
  }
  imHintergrund(app, [&app, neu] { warteAufKopplung(app, neu); });
  return browserAntwort(neu->adresse);
}

void warteAufKopplung(App& app, std::shared_ptr<const Koppel> p) {
  Uhr& uhr = *app.uhr;
  auto frist = jetzt(uhr) + app.koppelZeiten.grenze;
  while (jetzt(uhr) < frist) {
    if (!schlafe(uhr, app.koppelZeiten.pause)) return;  // the App ends
    {
      std::lock_guard lock(app.zMu);
      if (app.koppel != p) return;  // a newer pairing or a disconnect took over
    }
    KoppelAntwort s = KoppelAbfrage(*p);
    if (s.lage == KoppelLage::wartet) continue;
    std::lock_guard lock(app.zMu);
    if (app.koppel != p) return;
    app.koppel = nullptr;
    if (s.lage == KoppelLage::fertig && s.verbindung) {
      app.verbindung = std::make_shared<const Verbindung>(*s.verbindung);
      app.koppelStat = KoppelStatus::keiner;
      app.koppelText = {};
      // Under the lock: the status shows it once it is saved. A connection
      // that cannot be saved still works until the program ends.
      (void)MerkeVerbindung(*s.verbindung);
    } else if (s.fehler) {
      app.koppelStat = KoppelStatus::fehler;
      app.koppelText = *s.fehler;
    } else {
      app.koppelStat = KoppelStatus::abgelaufen;
    }
    return;
  }
  std::lock_guard lock(app.zMu);
  if (app.koppel == p) {
    app.koppel = nullptr;
    app.koppelStat = KoppelStatus::abgelaufen;
  }
}

std::expected<std::string, Fehler> trennen(App& app, const Anfrage&) {
  // The file goes under the lock, as the pairing saves it under the lock: a
  // pairing that ends meanwhile cannot write it back behind this request.
  std::lock_guard lock(app.zMu);
  if (auto r = MerkeVerbindung(std::nullopt); !r) return std::unexpected(r.error());
  app.verbindung = nullptr;
  app.koppel = nullptr;
  app.koppelStat = KoppelStatus::keiner;
  app.koppelText = {};
  return "{\"ok\":true}";
}

}  // namespace vantiro
