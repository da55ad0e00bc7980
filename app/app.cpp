#include "app/app.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "core/json.h"
#include "core/sprache.h"
#include "core/text.h"
#include "obs/liste.h"
#include "obs/portable.h"
#include "platform/zufall.h"
#include "service/dienst.h"
#include "service/signiert.h"
#include "service/verbindung.h"

namespace vantiro {

std::string kopfWert(const Anfrage& a, std::string_view name) {
  std::string gesucht = klein(name);
  for (const auto& [n, w] : a.kopfzeilen)
    if (klein(n) == gesucht) return w;
  return "";
}

std::unique_ptr<App> NeueApp() {
  unsigned char bytes[16];
  zufallsBytes(bytes, sizeof bytes);
  char hex[2 * sizeof bytes + 1];
  auto app = std::make_unique<App>();
  app->token = sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  app->kontakt = std::chrono::steady_clock::now();
  if (auto v = LadeVerbindung()) app->verbindung = std::make_shared<const Verbindung>(std::move(*v));
  return app;
}

void setzeSprache(const Anfrage& a) {
  std::string s = klein(kopfWert(a, "X-Sprache"));
  if (s.size() >= 2 && s.starts_with("de")) {
    setzeSprachwert(Sprache::de);
  } else if (!s.empty()) {
    setzeSprachwert(Sprache::en);
  }
}

Zeitpunkt letzterKontakt(App& app) {
  std::lock_guard lock(app.zMu);
  return app.kontakt;
}

Antwort api(App& app, const Handler& h, const Anfrage& a) {
  std::string token = kopfWert(a, "X-Fenster");
  if (token.size() != app.token.size() || sodium_memcmp(token.data(), app.token.data(), token.size()) != 0)
    return Antwort{403, "text/plain; charset=utf-8", "nein\n", false};
  setzeSprache(a);
  {
    std::lock_guard lock(app.zMu);
    app.kontakt = std::chrono::steady_clock::now();
  }
  auto ergebnis = h(app, a);
  Antwort antwort{200, "application/json; charset=utf-8", "", true};
  if (ergebnis) {
    antwort.koerper = *ergebnis + "\n";
  } else {
    antwort.status = 400;
    antwort.koerper = JsonObjekt().feld("fehler", jsonString(ergebnis.error().text)).text() + "\n";
  }
  return antwort;
}

std::vector<Installation> installationen(App& app) {
  std::vector<std::string> extra;
  {
    std::lock_guard lock(app.zMu);
    extra = app.zusatz;
  }
  return FindeInstallationen(extra);
}

void sucheImHintergrund(App& app) {
  auto gefunden = suchePortable(portableSearchRoots(), std::chrono::seconds(4));
  std::lock_guard lock(app.zMu);
  app.zusatz.insert(app.zusatz.end(), gefunden.begin(), gefunden.end());
  app.sucheLief = true;
}

std::expected<std::string, Fehler> stand(App& app, const Anfrage&) {
  auto liste = installationen(app);  // outside zMu: it may be slow
  std::lock_guard lock(app.zMu);
  std::string inst = "null";
  if (!liste.empty()) {
    std::vector<std::string> teile;
    for (const auto& i : liste) teile.push_back(installationJSON(i));
    inst = jsonArray(teile);
  }
  bool wartet = app.koppel && app.koppelStat == "wartet";
  JsonObjekt o;
  o.feld("version", jsonString(programmVersion))
      .feld("installationen", inst)
      .feld("sucheFertig", jsonBool(app.sucheLief))
      .feld("koppeln", jsonString(app.koppelStat))
      .feld("koppelText", jsonString(app.koppelText))
      .feld("kennwort", jsonString(wartet ? app.koppel->kennwort : ""))
      .feld("adresse", jsonString(wartet ? app.koppel->adresse : ""))
      .feld("update", jsonBool(app.update != nullptr));
  if (app.verbindung) {
    std::vector<std::string> docks;
    for (const auto& d : app.verbindung->docks)
      docks.push_back(JsonObjekt().feld("id", jsonString(d.id)).feld("titel", jsonString(d.titel)).text());
    o.feld("kanal", jsonString(app.verbindung->kanal)).feld("docks", jsonArray(docks));
  }
  return o.text();
}

void pruefeUpdate(App& app) {
  auto s = LadeStand();
  if (!s || !versionKleiner(programmVersion, s->version)) return;
  std::lock_guard lock(app.zMu);
  app.update = std::make_shared<const Stand>(std::move(*s));
}

std::expected<std::string, Fehler> verbinden(App& app, const Anfrage&) {
  std::shared_ptr<const Koppel> laufend;
  {
    std::lock_guard lock(app.zMu);
    if (app.koppel && app.koppelStat == "wartet" &&
        std::chrono::steady_clock::now() - app.koppelSeit < koppelZeiten.wiederverwenden)
      laufend = app.koppel;
  }
  if (laufend) {
    openInBrowser(laufend->adresse);
    return "{\"ok\":true}";
  }
  auto k = KoppelStart();  // no lock held while the service answers
  if (!k) return std::unexpected(k.error());
  auto neu = std::make_shared<const Koppel>(std::move(*k));
  {
    std::lock_guard lock(app.zMu);
    app.koppel = neu;
    app.koppelSeit = std::chrono::steady_clock::now();
    app.koppelStat = "wartet";
    app.koppelText = "";
  }
  openInBrowser(neu->adresse);
  std::thread([&app, neu] { warteAufKopplung(app, neu); }).detach();
  return "{\"ok\":true}";
}

void warteAufKopplung(App& app, std::shared_ptr<const Koppel> p) {
  auto frist = std::chrono::steady_clock::now() + koppelZeiten.grenze;
  while (std::chrono::steady_clock::now() < frist) {
    std::this_thread::sleep_for(koppelZeiten.pause);
    {
      std::lock_guard lock(app.zMu);
      if (app.koppel != p) return;  // a newer pairing or a disconnect took over
    }
    KoppelStand s = KoppelAbfrage(*p);
    if (s.zustand == "wartet") continue;
    std::lock_guard lock(app.zMu);
    if (app.koppel != p) return;
    app.koppel = nullptr;
    if (s.zustand == "fertig" && s.verbindung) {
      app.verbindung = std::make_shared<const Verbindung>(*s.verbindung);
      app.koppelStat = app.koppelText = "";
      MerkeVerbindung(*s.verbindung);  // under the lock: the status shows it once it is saved
    } else if (s.fehler) {
      app.koppelStat = "fehler";
      app.koppelText = s.fehler->text;
    } else {
      app.koppelStat = "abgelaufen";
    }
    return;
  }
  std::lock_guard lock(app.zMu);
  if (app.koppel == p) {
    app.koppel = nullptr;
    app.koppelStat = "abgelaufen";
  }
}

std::expected<std::string, Fehler> trennen(App& app, const Anfrage&) {
  {
    std::lock_guard lock(app.zMu);
    app.verbindung = nullptr;
    app.koppel = nullptr;
    app.koppelStat = app.koppelText = "";
  }
  MerkeVerbindung(std::nullopt);
  return "{\"ok\":true}";
}

const std::vector<std::pair<std::string, Handler>>& routen() {
  static const std::vector<std::pair<std::string, Handler>> tabelle = {
      {"/api/stand", stand},
      {"/api/verbinden", verbinden},
      {"/api/trennen", trennen},
  };
  return tabelle;
}

}  // namespace vantiro
