#include "settings/sicherung.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <mutex>
#include <regex>
#include <tuple>
#include <vector>

#include "core/json.h"
#include "core/jsonlesen.h"

#include "core/sprache.h"
#include "platform/datei.h"
#include "platform/ordner.h"
#include "platform/pfad.h"
#include "platform/vergleich.h"
#include "platform/zeit.h"

namespace vantiro {

std::string datenOrdner() {
  if (auto d = umgebung("VANTIRODOCKS_DATEN"); d && !d->empty()) return *d;
  // The first documents folder that exists; the usual one when none does.
  auto kandidaten = dokumenteOrdner();
  std::string kandidat = kandidaten.empty() ? verbinde({"", "Documents"}) : kandidaten.front();
  for (const auto& k : kandidaten) {
    if (existiert(k)) {
      kandidat = k;
      break;
    }
  }
  return utf8(pfad(kandidat) / u8"Vantiro für OBS");
}

std::string sicherungsOrdner() { return utf8(pfad(datenOrdner()) / "Sicherungen"); }

namespace {

// "erste-sicherungen.json" in the data folder, beside the backups: for each
// settings file (its cleaned path), the backup made before this program first
// changed it. That one is never thinned out until the program is removed
// from that OBS.
std::mutex ersteMu;

std::string ersteListe() { return utf8(pfad(datenOrdner()) / "erste-sicherungen.json"); }

// Nothing where the list is there but cannot be read (a cloud folder that
// did not serve it): then no original is known, and nothing is thinned out.
std::optional<std::map<std::string, std::string>> leseErste() {
  std::map<std::string, std::string> erste;
  if (!existiert(ersteListe())) return erste;
  auto text = leseDatei(ersteListe());
  if (!text) return std::nullopt;
  rapidjson::Document d;
  d.Parse(text->data(), text->size());
  if (d.HasParseError() || !d.IsObject()) return std::nullopt;
  for (auto it = d.MemberBegin(); it != d.MemberEnd(); ++it)
    if (it->value.IsString()) erste[jsonTextVon(it->name)] = jsonTextVon(it->value);
  return erste;
}

void schreibeErste(const std::map<std::string, std::string>& erste) {
  JsonObjekt o;
  for (const auto& [datei, name] : erste) o.feld(datei, jsonString(name));
  (void)schreibeSicher(ersteListe(), o.text());
}

// A backup's name split into its settings file's stem and its order: the
// time stamp, then the counter of backups made within one millisecond
// ("user-2025-01-02_03-04-05.678-2.ini"). Nothing for a name of no backup.
std::optional<std::tuple<std::string, std::string, int>> sicherungsTeile(const std::string& name) {
  static const std::regex muster(R"(^(.*)-(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.\d{3})(?:-(\d{1,6}))?\.ini$)");
  std::smatch m;
  if (!std::regex_match(name, m, muster)) return std::nullopt;
  return std::tuple{m[1].str(), m[2].str(), m[3].matched ? std::stoi(m[3].str()) : 1};
}

// A failure to create something in the backup folder: likely a guard's refusal
// where the folder lies in a guarded one (which answers "access denied" or
// "not found"), unless the disk is full or a cloud folder failed.
std::unexpected<Fehler> anlegenFehler(Fehler f, const std::string& ordner) {
  f.verweigert = f.verweigert || (!f.voll && !f.cloud && imGeschuetztenOrdner(ordner));
  return std::unexpected(std::move(f));
}

}  // namespace

std::expected<std::string, Fehler> SichereDatei(const std::string& datei) {
  auto inhalt = leseDatei(datei);
  if (!inhalt) {
    // A refusal here is about the settings file, not the backup folder.
    Fehler f = inhalt.error();
    f.verweigert = false;
    return std::unexpected(f);
  }
  std::string ordner = sicherungsOrdner();
  if (auto r = erstelleOrdner(ordner); !r) return anlegenFehler(r.error(), ordner);

  std::string stamm = utf8(pfad(datei).filename());
  if (stamm.ends_with(".ini")) stamm.resize(stamm.size() - 4);
  LokaleZeit z = jetztLokal();
  char stempel[32];
  std::snprintf(stempel, sizeof stempel, "%04d-%02d-%02d_%02d-%02d-%02d.%03d", z.jahr, z.monat, z.tag, z.stunde,
                z.minute, z.sekunde, z.milli);
  // Two backups within one tick of the clock (16 ms on Windows) each get a
  // name of their own.
  std::string name = stamm + "-" + stempel + ".ini";
  for (int n = 2; existiert(utf8(pfad(ordner) / pfad(name))) && n < 1000; ++n)
    name = stamm + "-" + stempel + "-" + std::to_string(n) + ".ini";
  std::string ziel = utf8(pfad(ordner) / pfad(name));

  // Complete under another name first: a backup cut off half-way must never
  // look like one (nor count among those kept).
  if (auto r = schreibeSicher(ziel, *inhalt); !r) return anlegenFehler(r.error(), ordner);
  auto zurueck = leseDatei(ziel);
  if (zurueck && *zurueck == *inhalt) {
    {
      // The first backup of this settings file is the file as it was before
      // this program changed anything.
      std::lock_guard lock(ersteMu);
      auto erste = leseErste();
      if (erste && erste->emplace(saeubere(datei), name).second) schreibeErste(*erste);
    }
    raeumeSicherungen(ordner, sicherungenBehalten, name);
    return ziel;
  }
  (void)loescheDatei(ziel);
  return fehler(zweisprachig("Die Sicherung ließ sich nicht prüfen. Es wurde nichts geändert.",
                             "The backup could not be verified. Nothing was changed."));
}

void raeumeSicherungen(const std::string& ordner, int behalten, const std::string& schonen) {
  auto eintraege = listeOrdner(ordner);
  if (!eintraege) return;
  // Only backups of the same stem count, oldest first by their own order;
  // the first backup of any settings file stays.
  auto geschont = sicherungsTeile(schonen);
  std::map<std::string, std::string> erste;
  {
    std::lock_guard lock(ersteMu);
    auto gelesen = leseErste();
    if (!gelesen) return;
    erste = std::move(*gelesen);
  }
  auto istErste = [&](const std::string& name) {
    return std::any_of(erste.begin(), erste.end(), [&](const auto& e) { return e.second == name; });
  };
  std::vector<std::pair<std::tuple<std::string, int, std::string>, std::string>> gleiche;
  bool dabei = false;
  for (const auto& e : *eintraege) {
    auto teile = e.istOrdner ? std::nullopt : sicherungsTeile(e.name);
    if (!teile) continue;
    if (geschont && std::get<0>(*teile) != std::get<0>(*geschont)) continue;
    if (e.name == schonen) {
      dabei = true;
      continue;
    }
    if (istErste(e.name)) continue;
    gleiche.push_back({{std::get<1>(*teile), std::get<2>(*teile), e.name}, e.name});
  }
  std::sort(gleiche.begin(), gleiche.end());
  size_t erlaubt = static_cast<size_t>(std::max(behalten - (dabei ? 1 : 0), 0));
  for (size_t i = 0; gleiche.size() - i > erlaubt; ++i) (void)loescheDatei(utf8(pfad(ordner) / pfad(gleiche[i].second)));
}

void GibErsteSicherungFrei(const std::string& datei) {
  std::lock_guard lock(ersteMu);
  auto erste = leseErste();
  if (erste && erste->erase(saeubere(datei))) schreibeErste(*erste);
}

std::expected<void, Fehler> StelleWiederHer(const std::string& sicherung, const std::string& datei) {
  auto inhalt = leseDatei(sicherung);
  if (!inhalt) return std::unexpected(inhalt.error());
  return schreibeSicher(datei, *inhalt);
}

}  // namespace vantiro
