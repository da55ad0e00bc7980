#include "plugin/release.h"

#include <rapidjson/document.h>

#include "core/fortschritt.h"
#include "core/jsonlesen.h"
#include "core/konfig.h"
#include "core/text.h"
#include "platform/https.h"
#include "service/dienst.h"
#include "service/signiert.h"

namespace vantiro {

namespace {

constexpr size_t maxPaket = 100 * 1024 * 1024;

bool nameErlaubt(std::string_view n) {
  if (n.size() <= 4 || !n.ends_with(".zip")) return false;
  for (char c : n)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-'))
      return false;
  return true;
}

}  // namespace

std::optional<PluginStand> pruefePluginStand(std::string_view umschlag) {
  auto daten = pruefeUmschlag(umschlag);
  if (!daten) return std::nullopt;
  rapidjson::Document d;
  d.Parse(daten->data(), daten->size());
  if (d.HasParseError() || !d.IsObject() || doppelteSchluessel(d)) return std::nullopt;
  // The program's own record, signed by the same key, has neither a package
  // name nor an OBS bound: without them (or said to be for something else)
  // it is no plugin release.
  if (const auto* zweck = jsonMember(d, "zweck"); zweck && !(zweck->IsString() && jsonTextVon(*zweck) == "plugin"))
    return std::nullopt;
  PluginStand s{jsonTextOderLeer(d, "version"), jsonTextOderLeer(d, "datei"), jsonTextOderLeer(d, "sha256"),
                jsonTextOderLeer(d, "obsMin"), jsonTextOderLeer(d, "obsMax")};
  if (s.version.empty() || s.sha256.size() != 64 || !nameErlaubt(s.datei) || s.obsMin.empty()) return std::nullopt;
  return s;
}

bool pluginPasst(const std::optional<PluginStand>& stand, std::string_view obsVersion) {
  if (!stand || obsVersion.empty()) return false;
  if (versionKleiner(obsVersion, stand->obsMin)) return false;
  if (stand->obsMax.empty()) return true;
  // Only as many parts as obsMax has: obsMax 31 admits every 31.x.y.
  auto max = versionsTeile(stand->obsMax), obs = versionsTeile(obsVersion);
  for (size_t i = 0; i < max.size(); ++i) {
    std::int64_t o = i < obs.size() ? obs[i] : 0;
    if (max[i] != o) return o < max[i];
  }
  return true;
}

std::string pruefePluginZip(std::string_view bytes, const PluginStand& stand) {
  return sha256Hex(bytes) == klein(stand.sha256) ? "" : "pruefsumme";
}

std::function<std::optional<PluginStand>()> fetchPluginRelease = []() -> std::optional<PluginStand> {
  auto umschlag = holeSigniert(std::string(dienstAdresse) + "/uploads/obs-plugin/stand.json");
  if (!umschlag) return std::nullopt;
  return pruefePluginStand(*umschlag);
};

std::function<PluginPaket(const PluginStand&)> downloadPlugin = [](const PluginStand& stand) -> PluginPaket {
  SchrittEnde schritt;
  // The step shows before the first byte: a download that never starts can be cancelled too.
  meldeFortschritt({.schritt = "download"});
  auto r = https({.adresse = std::string(dienstAdresse) + "/uploads/obs-plugin/" + stand.datei,
                  .zeitlimit = std::chrono::seconds(180),
                  .maxBytes = maxPaket + 1,
                  .fortschritt =
                      [](size_t bytes, size_t gesamt) {
                        meldeFortschritt({.schritt = "download", .bytes = static_cast<long long>(bytes),
                                          .gesamt = static_cast<long long>(gesamt)});
                      },
                  .stockDauer = std::chrono::seconds(downloadStockSekunden),
                  .abbrechen = abbruchGewuenscht});
  if (r && r->abbruch == HttpsAbbruch::abgebrochen) return {{}, "abgebrochen"};
  if (r && r->abbruch == HttpsAbbruch::stockt) return {{}, "stockt"};
  if (!r || !r->ganz || r->status != 200 || r->koerper.size() > maxPaket) return {{}, "download"};
  std::string fehler = pruefePluginZip(r->koerper, stand);
  return {std::move(r->koerper), std::move(fehler)};
};

}  // namespace vantiro
