#include "app/einrichten.h"

#include <rapidjson/document.h>

#include <algorithm>

#include "core/fortschritt.h"
#include "core/json.h"
#include "core/jsonlesen.h"
#include "core/sprache.h"
#include "obs/steuerung.h"
#include "platform/vergleich.h"
#include "service/signiert.h"
#include "settings/transaktion.h"
#include "setup/einrichten.h"

namespace vantiro {

namespace {

// The answer of finished work: what it did, in which OBS (its folder and its
// name), whether that OBS was closed for it, and the titles of the program's
// docks a set-up took out because they were no longer ticked.
std::string fertig(const Ergebnis& e, const Installation& i, bool geschlossen, const std::string& hinweis = "",
                   const std::vector<std::string>& entfernt = {}) {
  JsonObjekt o;
  o.feld("status", jsonString("fertig"))
      .feld("ergebnis", ergebnisJSON(e))
      .feld("ordner", jsonString(i.Ordner))
      .feld("name", jsonString(i.Name))
      .feld("geschlossen", jsonBool(geschlossen));
  if (!hinweis.empty()) o.feld("hinweis", jsonString(hinweis));
  if (!entfernt.empty()) o.feld("entfernt", jsonTexteOderNull(entfernt));
  return o.text();
}

// The finished work's answer, kept for the status as well.
std::string gemerkt(App& app, std::string antwort, std::string_view art) {
  std::lock_guard lock(app.zMu);
  app.letztesErgebnis = antwort;
  app.letzteArt = art;
  ++app.letzteNummer;
  return antwort;
}

// A failed piece of work is kept like a finished one ("fehler", with the
// action it was and the OBS it was for), so that a page loaded afterwards
// still shows why and tries it again in the same OBS.
std::expected<std::string, Fehler> gemerkt(App& app, std::expected<std::string, Fehler> r, std::string_view aktion,
                                           const std::string& ordner) {
  if (r) return r;
  (void)gemerkt(app,
                JsonObjekt()
                    .feld("aktion", jsonString(aktion))
                    .feld("ordner", jsonString(ordner))
                    .feld("fehler", jsonString(r.error().text))
                    .feld("grund", jsonString(r.error().grund))
                    .text(),
                "fehler");
  return r;
}

std::string statusAntwort(const std::string& status, const std::vector<std::string>& ausgaben = {}) {
  JsonObjekt o;
  o.feld("status", jsonString(status));
  if (!ausgaben.empty()) o.feld("ausgaben", jsonTexteOderNull(ausgaben));
  return o.text();
}

// The chosen installation after the checks both requests share; a status
// text instead when OBS must be asked about first, or when the work ended
// before OBS was closed (a cancelled download).
struct Ziel {
  Installation installation;
  std::string status;
  std::vector<std::string> ausgaben;  // what runs in OBS, with "sendung"
  bool geschlossen = false;           // OBS was closed for the work
};

std::expected<Ziel, Fehler> bereiteVor(App& app, const Auftrag& auftrag, Vorhaben vorhaben,
                                       const std::function<bool(const Installation&)>& pluginOrdnerBetroffen,
                                       const VorDemSchliessen& vorher) {
  auto gewaehlt = waehle(app, auftrag.Ordner);
  if (!gewaehlt) return std::unexpected(gewaehlt.error());
  auto& [liste, i] = *gewaehlt;
  if (!i.Grund.empty()) return fehler(i.Grund);
  std::vector<std::string> ausgaben;
  std::vector<ProzessInfo> geschlossen;
  auto status = obsZu(liste, i, auftrag, vorhaben, pluginOrdnerBetroffen, vorher, &ausgaben, &geschlossen);
  if (!status) return std::unexpected(status.error());
  i.Laeuft = false;  // closed now, or never ran
  if (!geschlossen.empty()) {
    std::lock_guard lock(app.zMu);
    std::erase_if(app.geschlossen, [&](const auto& g) { return gleichOhneGross(g.first, i.Ordner); });
    app.geschlossen.emplace_back(i.Ordner, geschlossen.front());
  }
  return Ziel{std::move(i), std::move(*status), std::move(ausgaben), !geschlossen.empty()};
}

// Portable OBS before 29.1 loads the installed OBS's plugins as well.
bool laedtInstalliertePlugins(const Installation& i) {
  return i.Art == InstallationsArt::portable && (i.Version.empty() || versionKleiner(i.Version, "29.1"));
}

}  // namespace

Auftrag auftragAus(std::string_view koerper) {
  Auftrag a;
  rapidjson::Document d;
  d.Parse(koerper.data(), koerper.size());
  if (d.HasParseError() || !d.IsObject()) return a;
  a.Ordner = jsonTextOderLeer(d, "ordner");
  // A list that is not all texts is of the wrong type as a whole.
  if (const auto* docks = jsonMember(d, "docks");
      docks && docks->IsArray() &&
      std::all_of(docks->GetArray().begin(), docks->GetArray().end(), [](const auto& v) { return v.IsString(); }))
    for (const auto& id : docks->GetArray()) a.Docks.push_back(jsonTextVon(id));
  if (const auto* s = jsonMember(d, "schliessen"); s && s->IsBool()) a.Schliessen = s->GetBool();
  if (const auto* k = jsonMember(d, "keinStream"); k && k->IsBool()) a.KeinStream = k->GetBool();
  return a;
}

std::expected<std::pair<std::vector<Installation>, Installation>, Fehler> waehle(App& app, const std::string& ordner) {
  auto liste = installationen(app);
  for (const auto& i : liste) {
    if ((ordner.empty() && liste.size() == 1) || (!ordner.empty() && gleichOhneGross(i.Ordner, ordner)))
      return std::pair{liste, i};
  }
  if (liste.empty())
    return fehler(zweisprachig(
        "Auf diesem PC wurde kein OBS gefunden. Installiere OBS und starte es einmal, dann klappt es hier.",
        "No OBS was found on this PC. Install OBS and start it once, then this will work."));
  return fehler(zweisprachig("Bitte wähle zuerst, welches OBS eingerichtet werden soll.",
                             "Please choose first which OBS should be set up."));
}

std::expected<std::string, Fehler> obsZu(const std::vector<Installation>& liste, const Installation& ziel,
                                         const Auftrag& auftrag, Vorhaben vorhaben,
                                         const std::function<bool(const Installation&)>& pluginOrdnerBetroffen,
                                         const VorDemSchliessen& vorher, std::vector<std::string>* ausgaben,
                                         std::vector<ProzessInfo>* geschlossen) {
  std::vector<ProzessInfo> laufend = laufendeObs();
  // The installations whose OBS must close, with their running processes.
  std::vector<std::pair<const Installation*, std::vector<ProzessInfo>>> betroffen;
  const std::vector<ProzessInfo> zielProzesse = ProzesseVon(ziel, liste, laufend);
  if (!zielProzesse.empty()) betroffen.emplace_back(&ziel, zielProzesse);
  if (ziel.Art == InstallationsArt::normal) {
    std::optional<bool> pluginOrdner;
    for (const auto& p : liste) {
      if (!laedtInstalliertePlugins(p)) continue;
      auto eigene = ProzesseVon(p, liste, laufend);
      if (eigene.empty()) continue;
      if (!pluginOrdner) pluginOrdner = pluginOrdnerBetroffen(ziel);
      if (*pluginOrdner) betroffen.emplace_back(&p, std::move(eigene));
    }
  }
  // An OBS of the target started while the work prepared (a download
  // takes a while) was neither asked about nor read: the user is asked again.
  auto neuGestartet = [&] {
    for (const auto& p : ProzesseVon(ziel, liste, laufendeObs()))
      if (std::none_of(laufend.begin(), laufend.end(), [&](const ProzessInfo& q) { return q.pid == p.pid && q.start == p.start; }))
        return true;
    return false;
  };
  for (const auto& [i, eigene] : betroffen)
    if (auto e = NurEigeneProzesse(eigene, vorhaben); !e) return std::unexpected(e.error());
  if (betroffen.empty()) {
    auto r = vorher(ziel, zielProzesse);
    if (r && r->empty() && neuGestartet()) return "obs-laeuft";
    return r;
  }

  // Each process with the settings folder whose logs it writes.
  std::vector<ZuSchliessen> ziele;
  for (const auto& [i, eigene] : betroffen)
    for (const auto& p : eigene) {
      std::string ordner = logOrdnerVon(*i, p, liste);
      auto z = std::find_if(ziele.begin(), ziele.end(), [&](const ZuSchliessen& g) { return g.ordner == ordner; });
      if (z == ziele.end()) z = ziele.insert(ziele.end(), ZuSchliessen{ordner, {}});
      if (std::none_of(z->prozesse.begin(), z->prozesse.end(), [&](const ProzessInfo& q) { return q.pid == p.pid; }))
        z->prozesse.push_back(p);
    }
  // Whether any of them has a live output, and whether all logs tell.
  struct Stand {
    bool live = false, sicher = true;
  };
  auto lies = [&] {
    Stand st;
    if (ausgaben) ausgaben->clear();
    for (const auto& [ordner, prozesse] : ziele) {
      Sendung s = LeseSendung(ordner, prozesse);
      st.sicher = st.sicher && s.sicher;
      st.live = st.live || s.live();
      if (!ausgaben) continue;
      auto dazu = [&](bool an, const std::string& was) {
        if (an && std::find(ausgaben->begin(), ausgaben->end(), was) == ausgaben->end()) ausgaben->push_back(was);
      };
      dazu(s.streamt, "stream");
      dazu(s.nimmtAuf, "aufnahme");
      dazu(s.puffert, "wiederholungspuffer");
      dazu(s.kamera, "virtuelle-kamera");
      // OBS logs its own outputs by name too: outputs go by name only where
      // none of OBS's markers runs (a failed start, a delay's countdown),
      // OBS's own then by their kind.
      if (!s.streamt && !s.nimmtAuf && !s.puffert && !s.kamera)
        for (const auto& a : s.ausgaben) dazu(true, ausgabeArt(a));
    }
    return st;
  };
  Stand st = lies();
  if (st.live) return "sendung";
  if (!auftrag.Schliessen) return "obs-laeuft";
  if (!st.sicher && !auftrag.KeinStream) return "nachfragen";
  // Everything that can fail is done while OBS still runs; and an output
  // started meanwhile (a download takes a while) keeps it running.
  if (auto r = vorher(ziel, zielProzesse); !r || !r->empty()) return r;
  if (lies().live) return "sendung";
  if (neuGestartet()) return "obs-laeuft";
  auto r = SchliesseOBS(ziele, vorhaben);
  if (!r) return std::unexpected(r.error());
  if (*r == Schliessen::sendung) {
    lies();  // names what was started meanwhile
    return "sendung";
  }
  // The target's own processes: that is the OBS the user ran on it.
  if (geschlossen)
    for (const auto& [i, eigene] : betroffen)
      if (i == &ziel) geschlossen->insert(geschlossen->end(), eigene.begin(), eigene.end());
  return "";
}

namespace {

std::expected<std::string, Fehler> einrichtenUnterSperre(App& app, const Auftrag& auftrag) {
  std::shared_ptr<const Verbindung> v;
  {
    std::lock_guard lock(app.zMu);
    v = app.verbindung;
  }
  if (!v) return fehler(zweisprachig("Bitte verbinde das Programm zuerst mit Vantiro.", "Please connect the program to Vantiro first."));
  std::vector<DockWunsch> wuensche;
  for (const auto& dock : v->docks)
    for (const auto& id : auftrag.Docks)
      if (dock.id == id) wuensche.push_back(dock);
  if (auto r = pruefeWunsch(wuensche); !r) return std::unexpected(r.error());

  // The release is fetched once: it also tells whether an old portable OBS
  // that loads the installed OBS's plugins must close.
  std::optional<std::optional<PluginStand>> release;
  auto holeRelease = [&]() -> const std::optional<PluginStand>& {
    if (!release) release = fetchPluginRelease();
    return *release;
  };
  // Before OBS is closed: without a fitting, downloaded and checked plugin
  // the docks way is taken (why the plugin is not at hand is nothing the
  // user must act on; only a stall is told: the user watched it for a
  // while), and the settings change of the way taken is planned and checked.
  std::optional<PluginPaketBereit> paket;
  std::string hinweis;
  auto vorher = [&](const Installation& i, const std::vector<ProzessInfo>& laufend) -> std::expected<std::string, Fehler> {
    std::string bleibt;
    if (auto stand = holeRelease(); pluginPasst(stand, i.Version) && !(bleibt = pluginBleibt(stand->version, i)).empty()) {
      // Nothing to download: the installed plugin stays (a package without
      // bytes tells the set-up so).
      paket = PluginPaketBereit{*stand, {}};
      if (bleibt == "neuer")
        hinweis = zweisprachig("Das eingerichtete Vantiro-Plugin (" + i.Plugin + ") ist neuer als die angebotene Fassung (" +
                                   stand->version + ") und bleibt, wie es ist.",
                               "The installed Vantiro plugin (" + i.Plugin + ") is newer than the version offered (" +
                                   stand->version + ") and stays as it is.");
    } else if (pluginPasst(stand, i.Version)) {
      auto geladen = downloadPlugin(*stand);
      if (geladen.fehler == "abgebrochen") return "abgebrochen";
      if (geladen.fehler == "stockt")
        hinweis = zweisprachig("Der Download des Plugins kam nicht voran. Deshalb sind die Docks als Browser-Docks eingerichtet.",
                               "The plugin download made no progress. So the docks were set up as browser docks instead.");
      if (geladen.fehler.empty()) paket = PluginPaketBereit{std::move(*stand), std::move(geladen.bytes)};
    }
    // A plugin that this OBS would not load (another machine, Qt 5, switched
    // off, safe mode, not loaded at its last start; the one that stays as
    // well): the docks instead, with the reason.
    if (std::string grund = paket ? ladeGrund(*paket, i, laufend) : ""; !grund.empty()) {
      hinweis = grund;
      paket.reset();
    }
    if (!paket) {
      // Custom browser docks exist only where OBS's browser module loads:
      // its last start tells.
      if (auto module = NeuesteModule(i.Ordner);
          module.gelistet && module.windows &&
          std::find(module.geladen.begin(), module.geladen.end(), "obs-browser") == module.geladen.end())
        return fehler(zweisprachig(
            "In diesem OBS lädt das Browser-Modul nicht (beim letzten Start fehlte „obs-browser“), und ohne es zeigt OBS "
            "keine Browser-Docks. Installiere OBS neu oder aktualisiere es und starte es einmal, dann klappt es hier. Es "
            "wurde nichts geändert.",
            "This OBS does not load its browser module (“obs-browser” was missing at its last start), and without it OBS "
            "shows no browser docks. Reinstall or update OBS and start it once, then this will work. Nothing was changed."));
      if (i.Version == "28.0.0" || i.Version == "28.0.1")
        hinweis += (hinweis.empty() ? "" : " ") +
                   zweisprachig("OBS 28.0.0 und 28.0.1 leeren die Liste der Browser-Docks, wenn ihr Browser-Modul einmal "
                                "nicht lädt: Aktualisiere OBS, damit deine Docks sicher bleiben.",
                                "OBS 28.0.0 and 28.0.1 empty the list of browser docks whenever their browser module "
                                "fails to load: update OBS to keep your docks safe.");
    }
    if (auto r = PruefeEinrichten(wuensche, paket ? &*paket : nullptr, i); !r) return std::unexpected(r.error());
    return "";
  };
  auto ziel = bereiteVor(
      app, auftrag, Vorhaben::einrichten, [&](const Installation& z) { return !z.Plugin.empty() || pluginPasst(holeRelease(), z.Version); },
      vorher);
  if (!ziel) return std::unexpected(ziel.error());
  if (!ziel->status.empty()) return statusAntwort(ziel->status, ziel->ausgaben);
  const Installation& i = ziel->installation;
  // The program's docks in this OBS that are no longer ticked go: the answer names them.
  std::vector<std::string> entfernt;
  for (const auto& id : i.Vorhanden) {
    if (std::find(auftrag.Docks.begin(), auftrag.Docks.end(), id) != auftrag.Docks.end()) continue;
    auto dock = std::find_if(v->docks.begin(), v->docks.end(), [&](const DockWunsch& d) { return d.id == id; });
    entfernt.push_back(dock == v->docks.end() ? id : dock->titel);
  }
  auto e = Einrichten(v->kanal, wuensche, paket ? &*paket : nullptr, i);
  if (!e) return std::unexpected(e.error());
  return gemerkt(app, fertig(*e, i, ziel->geschlossen, hinweis, entfernt), "eingerichtet");
}

std::expected<std::string, Fehler> entfernenUnterSperre(App& app, const Auftrag& auftrag) {
  auto ziel = bereiteVor(app, auftrag, Vorhaben::entfernen, [](const Installation& z) { return !z.Plugin.empty(); },
                         [](const Installation& i, const std::vector<ProzessInfo>&) -> std::expected<std::string, Fehler> {
                           if (auto r = PruefeEntfernen(i); !r) return std::unexpected(r.error());
                           return "";
                         });
  if (!ziel) return std::unexpected(ziel.error());
  if (!ziel->status.empty()) return statusAntwort(ziel->status, ziel->ausgaben);
  auto e = Entfernen(ziel->installation);
  if (!e) return std::unexpected(e.error());
  return gemerkt(app, fertig(*e, ziel->installation, ziel->geschlossen), "entfernt");
}

}  // namespace

std::expected<std::string, Fehler> einrichten(App& app, const Anfrage& a) {
  Arbeit arbeit(app, "einrichten", std::try_to_lock);
  if (!arbeit.haelt()) return std::unexpected(arbeitBesetzt(app));
  Auftrag auftrag = auftragAus(a.koerper);
  return gemerkt(app, einrichtenUnterSperre(app, auftrag), "einrichten", auftrag.Ordner);
}

std::expected<std::string, Fehler> abbrechen(App&, const Anfrage&) {
  return JsonObjekt().feld("ok", jsonBool(bitteAbbrechen())).text();
}

std::expected<std::string, Fehler> entfernen(App& app, const Anfrage& a) {
  Arbeit arbeit(app, "entfernen", std::try_to_lock);
  if (!arbeit.haelt()) return std::unexpected(arbeitBesetzt(app));
  Auftrag auftrag = auftragAus(a.koerper);
  return gemerkt(app, entfernenUnterSperre(app, auftrag), "entfernen", auftrag.Ordner);
}

}  // namespace vantiro
