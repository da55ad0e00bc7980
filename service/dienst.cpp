#include "service/dienst.h"

#include <rapidjson/document.h>

#include "core/json.h"
#include "core/jsonlesen.h"
#include "core/konfig.h"
#include "core/sprache.h"
#include "platform/browser.h"
#include "platform/https.h"
#include "service/dockadresse.h"

namespace vantiro {

namespace {

constexpr size_t maxAntwort = 1024 * 1024;

Fehler unerwartet() {
  return {zweisprachig("Vantiro hat eine unerwartete Antwort geschickt. Bitte lade das Programm neu von Vantiro.",
                       "Vantiro sent an unexpected answer. Please download the program again from Vantiro.")};
}

}  // namespace

std::function<Fehler()> serviceUnreachableError = [] {
  return Fehler{zweisprachig("Vantiro ist gerade nicht erreichbar. Prüfe deine Internetverbindung und klicke nochmal.",
                             "Vantiro cannot be reached right now. Check your internet connection and click again.")};
};

std::function<std::expected<void, Fehler>(const std::string&)> openInBrowser =
    [](const std::string& adresse) -> std::expected<void, Fehler> {
  if (!adresse.starts_with("https://")) return {};
  if (auto r = oeffneMitSystem(adresse); !r)
    return fehler(zweisprachig("Der Browser ließ sich nicht öffnen. Öffne diese Seite bitte selbst: " + adresse,
                               "The browser could not be opened. Please open this page yourself: " + adresse),
                  r.error());
  return {};
};

std::string_view lageText(KoppelLage l) {
  switch (l) {
    case KoppelLage::wartet: return "wartet";
    case KoppelLage::fertig: return "fertig";
    case KoppelLage::abgelaufen: return "abgelaufen";
  }
  return "";
}

std::expected<DienstAntwort, std::string> anfrage(const std::string& methode, const std::string& pfad,
                                                  const std::map<std::string, std::string>& kopfzeilen,
                                                  const std::optional<std::string>& jsonKoerper) {
  HttpsAnfrage a;
  a.methode = methode;
  a.adresse = std::string(dienstAdresse) + pfad;
  a.kopfzeilen = {{"User-Agent", "vantiro-fuer-OBS/" + std::string(programmVersion)},
                  {"Content-Type", "application/json"}};
  for (const auto& [name, wert] : kopfzeilen) a.kopfzeilen.emplace_back(name, wert);
  if (jsonKoerper) {
    a.koerper = *jsonKoerper;
    a.mitKoerper = true;
  }
  a.zeitlimit = std::chrono::seconds(12);
  a.maxBytes = maxAntwort;
  auto r = https(a);
  if (!r) return std::unexpected(r.error());
  return DienstAntwort{r->status, std::move(r->koerper)};
}

std::expected<Koppel, Fehler> KoppelStart() {
  std::string koerper =
      JsonObjekt().feld("programm", jsonString("tarnel")).feld("version", jsonString(programmVersion)).text();
  auto r = anfrage("POST", "/api/obs/koppeln", {}, koerper);
  if (!r) return std::unexpected(serviceUnreachableError());
  if (r->status == 429)
    return fehler(zweisprachig("Das waren zu viele Versuche hintereinander. Warte eine Minute und klicke dann nochmal.",
                               "Too many attempts in a row. Wait a minute and click again."));
  rapidjson::Document d;
  d.Parse(r->koerper.data(), r->koerper.size());
  if (r->status != 200 || d.HasParseError() || !d.IsObject()) return std::unexpected(serviceUnreachableError());
  for (const char* name : {"code", "geheim", "kennwort"})
    if (const auto* v = jsonMember(d, name); v && !v->IsString() && !v->IsNull())
      return std::unexpected(serviceUnreachableError());
  Koppel k{jsonTextOderLeer(d, "code"), jsonTextOderLeer(d, "geheim"), jsonTextOderLeer(d, "kennwort"), ""};
  if (k.code.empty() || k.geheim.empty()) return std::unexpected(serviceUnreachableError());
  // The confirmation page is always the service's own, whatever the reply says.
  k.adresse = std::string(dienstAdresse) + "/obs/verbinden?code=" + k.code;
  return k;
}

KoppelAntwort KoppelAbfrage(const Koppel& k) {
  auto r = anfrage("GET", "/api/obs/koppeln?code=" + k.code, {{"X-Koppel-Geheim", k.geheim}}, std::nullopt);
  if (!r) return {KoppelLage::wartet, {}, {}};
  rapidjson::Document d;
  d.Parse(r->koerper.data(), r->koerper.size());
  bool objekt = !d.HasParseError() && d.IsObject();
  std::string status = objekt ? jsonTextOderLeer(d, "status") : "";
  if (r->status == 200 && status == "fertig") {
    Verbindung verbindung{jsonTextOderLeer(d, "kanal"), {}};
    if (const auto* docks = jsonMember(d, "docks"); docks && docks->IsArray()) {
      for (const auto& e : docks->GetArray())
        verbindung.docks.push_back(e.IsObject() ? DockWunsch{jsonTextOderLeer(e, "id"), jsonTextOderLeer(e, "titel"), jsonTextOderLeer(e, "url")} : DockWunsch{});
    }
    if (!verbindung.kanal.empty() && !verbindung.docks.empty()) {
      for (const auto& dock : verbindung.docks)
        if (!gueltigerDock(dock)) return {KoppelLage::abgelaufen, {}, unerwartet()};
      return {KoppelLage::fertig, std::move(verbindung), {}};
    }
  }
  if (r->status == 200 && status == "wartet") return {KoppelLage::wartet, {}, {}};
  if (r->status == 429 || r->status >= 500) return {KoppelLage::wartet, {}, {}};
  return {KoppelLage::abgelaufen, {}, {}};
}

std::optional<std::string> holeSigniert(const std::string& adresse) {
  HttpsAnfrage a;
  a.adresse = adresse;
  a.zeitlimit = std::chrono::seconds(6);
  a.maxBytes = maxAntwort;
  auto r = https(a);
  if (!r || r->status != 200) return std::nullopt;
  return std::move(r->koerper);
}

}  // namespace vantiro
