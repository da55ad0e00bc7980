#include "app/einrichten.h"

#include <rapidjson/document.h>

#include <algorithm>

#include "core/json.h"
#include "core/jsonlesen.h"
#include "core/sprache.h"
#include "obs/steuerung.h"
#include "platform/vergleich.h"
#include "settings/transaktion.h"
#include "setup/einrichten.h"

namespace vantiro {

namespace {

std::string fertig(const Ergebnis& e, const Installation& i) {
  return JsonObjekt().feld("status", jsonString("fertig")).feld("ergebnis", ergebnisJSON(e)).feld("ordner", jsonString(i.Ordner)).text();
}

std::string statusAntwort(const std::string& status) { return JsonObjekt().feld("status", jsonString(status)).text(); }

// The chosen installation after the checks both requests share; a status
// text instead when OBS must be asked about first.
struct Ziel {
  Installation installation;
  std::string status;
};

std::expected<Ziel, Fehler> bereiteVor(App& app, const Auftrag& auftrag) {
  auto gewaehlt = waehle(app, auftrag.Ordner);
  if (!gewaehlt) return std::unexpected(gewaehlt.error());
  auto& [liste, i] = *gewaehlt;
  if (!i.Grund.empty()) return fehler(i.Grund);
  auto status = obsZu(liste, auftrag);
  if (!status) return std::unexpected(status.error());
  i.Laeuft = false;  // closed now, or never ran
  return Ziel{std::move(i), std::move(*status)};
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

std::expected<std::string, Fehler> obsZu(const std::vector<Installation>& liste, const Auftrag& auftrag) {
  bool laeuft = false, alleSicher = true, sendung = false;
  for (const auto& i : liste) {
    if (!i.Laeuft) continue;
    laeuft = true;
    Sendung s = LeseSendung(i.Ordner);
    alleSicher = alleSicher && s.sicher;
    sendung = sendung || s.streamt || s.nimmtAuf;
  }
  // An OBS that belongs to no listed installation: nothing known of its log.
  if (!laeuft && !obsRunning()) return "";
  if (sendung) return "sendung";
  if (!auftrag.Schliessen) return "obs-laeuft";
  if ((laeuft && alleSicher) || auftrag.KeinStream) {
    if (auto r = SchliesseOBS(); !r) return std::unexpected(r.error());
    return "";
  }
  return "nachfragen";
}

std::expected<std::string, Fehler> einrichten(App& app, const Anfrage& a) {
  Auftrag auftrag = auftragAus(a.koerper);
  std::lock_guard arbeit(app.mu);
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

  auto ziel = bereiteVor(app, auftrag);
  if (!ziel) return std::unexpected(ziel.error());
  if (!ziel->status.empty()) return statusAntwort(ziel->status);
  const Installation& i = ziel->installation;

  // Without a fitting, downloaded and checked plugin the docks way is taken;
  // why the plugin is not at hand is nothing the user must act on.
  std::optional<PluginPaketBereit> paket;
  if (auto stand = fetchPluginRelease(); pluginPasst(stand, i.Version)) {
    auto geladen = downloadPlugin(*stand);
    if (geladen.fehler.empty()) paket = PluginPaketBereit{std::move(*stand), std::move(geladen.bytes)};
  }
  auto e = Einrichten(v->kanal, wuensche, paket ? &*paket : nullptr, i);
  if (!e) return std::unexpected(e.error());
  return fertig(*e, i);
}

std::expected<std::string, Fehler> entfernen(App& app, const Anfrage& a) {
  Auftrag auftrag = auftragAus(a.koerper);
  std::lock_guard arbeit(app.mu);
  auto ziel = bereiteVor(app, auftrag);
  if (!ziel) return std::unexpected(ziel.error());
  if (!ziel->status.empty()) return statusAntwort(ziel->status);
  auto e = Entfernen(ziel->installation);
  if (!e) return std::unexpected(e.error());
  return fertig(*e, ziel->installation);
}

}  // namespace vantiro
