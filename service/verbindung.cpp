#include "service/verbindung.h"

#include <rapidjson/document.h>

#include "core/json.h"
#include "core/jsonlesen.h"
#include "core/sprache.h"
#include "platform/datei.h"
#include "platform/ordner.h"
#include "platform/pfad.h"
#include "service/dockadresse.h"

namespace vantiro {

namespace {

// A string member; "" when absent or null; nothing when of another type.
std::optional<std::string> text(const rapidjson::Value& o, std::string_view name) {
  const auto* v = jsonMember(o, name);
  if (!v || v->IsNull()) return std::string();
  if (!v->IsString()) return std::nullopt;
  return jsonTextVon(*v);
}

}  // namespace

bool gueltig(const Verbindung& v) {
  if (v.kanal.empty() || v.docks.empty()) return false;
  for (const auto& d : v.docks)
    if (!gueltigerDock(d)) return false;
  return true;
}

std::string verbindungJSON(const Verbindung& v) {
  std::vector<std::string> docks;
  for (const auto& d : v.docks)
    docks.push_back(
        JsonObjekt().feld("id", jsonString(d.id)).feld("titel", jsonString(d.titel)).feld("url", jsonString(d.url)).text());
  return JsonObjekt().feld("kanal", jsonString(v.kanal)).feld("docks", jsonArray(docks)).text();
}

std::optional<Verbindung> verbindungAus(std::string_view json) {
  rapidjson::Document d;
  d.Parse(json.data(), json.size());
  if (d.HasParseError() || !d.IsObject()) return std::nullopt;
  Verbindung v;
  auto kanal = text(d, "kanal");
  if (!kanal) return std::nullopt;
  v.kanal = *kanal;
  if (const auto* docks = jsonMember(d, "docks"); docks && !docks->IsNull()) {
    if (!docks->IsArray()) return std::nullopt;
    for (const auto& e : docks->GetArray()) {
      if (e.IsNull()) {
        v.docks.emplace_back();
        continue;
      }
      if (!e.IsObject()) return std::nullopt;
      auto id = text(e, "id"), titel = text(e, "titel"), url = text(e, "url");
      if (!id || !titel || !url) return std::nullopt;
      v.docks.push_back({*id, *titel, *url});
    }
  }
  return v;
}

std::string verbindungsDatei() {
  auto ordner = umgebung("VANTIRODOCKS_KONFIG");
  if (!ordner || ordner->empty()) ordner = konfigOrdner();
  if (!ordner || ordner->empty()) return "";
  return verbinde({*ordner, "vantiro-fuer-OBS", "verbindung.json"});
}

std::optional<Verbindung> LadeVerbindung() {
  std::string datei = verbindungsDatei();
  if (datei.empty()) return std::nullopt;
  auto inhalt = leseDatei(datei);
  if (!inhalt) return std::nullopt;
  auto v = verbindungAus(*inhalt);
  if (!v || !gueltig(*v)) return std::nullopt;
  return v;
}

std::expected<void, Fehler> MerkeVerbindung(const std::optional<Verbindung>& v) {
  std::string datei = verbindungsDatei();
  if (datei.empty()) return {};
  if (!v) {
    if (auto r = loescheDatei(datei); !r)
      return fehler(zweisprachig("Die gespeicherte Verbindung ließ sich nicht löschen (" + datei + ").",
                                 "The saved connection could not be deleted (" + datei + ")."),
                    r.error().grund);
    return {};
  }
  auto r = erstelleOrdner(elternOrdner(datei), true);
  if (r) r = schreibeSicher(datei, verbindungJSON(*v), true);
  if (!r)
    return fehler(zweisprachig("Die Verbindung ließ sich nicht speichern (" + datei + ").",
                               "The connection could not be saved (" + datei + ")."),
                  r.error().grund);
  return {};
}

}  // namespace vantiro
