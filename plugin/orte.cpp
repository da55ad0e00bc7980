/*
 * Works out the plugin's two folders for an installation and keeps the JSON list of what was put
 * there. The list's path, the presence check and the deletion rule all build on pluginZiele, so a
 * changed folder moves them together. Nothing is cached: each question reads the list from disk
 * again.
 */
#include "plugin/orte.h"

#include "core/jsonlesen.h"
#include "core/text.h"
#include "platform/datei.h"
#include "platform/ordner.h"
#include "platform/pfad.h"

namespace vantiro {

std::function<std::string()> programDataFolder = maschinenDatenOrdner;

PluginOrdner pluginZiele(const Installation& i) {
  // A portable OBS keeps the DLL in a folder shared with other plugins, so only the data folder
  // belongs to this plugin alone.
  if (i.Art == InstallationsArt::portable)
    return {verbinde({i.Programm, "obs-plugins", "64bit"}), verbinde({i.Programm, "data", "obs-plugins", "vantiro"})};
  std::string basis = verbinde({programDataFolder(), "obs-studio", "plugins", "vantiro"});
  return {verbinde({basis, "bin", "64bit"}), verbinde({basis, "data"})};
}

std::string pluginListe(const Installation& i) { return verbinde({pluginZiele(i).daten, "einrichter.json"}); }

std::optional<pluginDateien> LesePluginDateien(const Installation& i) {
  auto text = leseDatei(pluginListe(i));
  if (!text) return std::nullopt;
  rapidjson::Document d;
  d.Parse(text->data(), text->size());
  if (d.HasParseError() || !d.IsObject()) return std::nullopt;
  const auto* version = jsonMember(d, "version");
  const auto* dateien = jsonMember(d, "dateien");
  const auto* unfertig = jsonMember(d, "unfertig");
  const auto* sicherung = jsonMember(d, "sicherung");
  // Missing members are fine ("{}" reads as an empty list), but one of the wrong type discards the
  // whole list.
  if ((version && !version->IsString()) || (dateien && !dateien->IsArray() && !dateien->IsNull())) return std::nullopt;
  pluginDateien p;
  if (version) p.version = jsonTextVon(*version);
  p.unfertig = unfertig && unfertig->IsBool() && unfertig->GetBool();
  if (sicherung && sicherung->IsString()) p.sicherung = jsonTextVon(*sicherung);
  if (dateien && dateien->IsArray())
    for (const auto& f : dateien->GetArray()) {
      // Skipping a bad entry would hide a file from a later removal, so the whole list is refused.
      if (!f.IsString()) return std::nullopt;
      p.dateien.push_back(jsonTextVon(f));
    }
  // A bad checksum becomes "" instead of being dropped, which keeps entry n paired with file n; ""
  // then matches no file.
  if (const auto* summen = jsonMember(d, "pruefsummen"); summen && summen->IsArray())
    for (const auto& s : summen->GetArray())
      p.pruefsummen.push_back(s.IsString() ? jsonTextVon(s) : "");
  return p;
}

std::string pluginDateienJSON(const pluginDateien& p) {
  std::string text = "{\n  \"version\": " + jsonString(p.version) + ",\n  \"dateien\": [";
  for (size_t n = 0; n < p.dateien.size(); ++n) text += std::string(n ? "," : "") + "\n    " + jsonString(p.dateien[n]);
  text += p.dateien.empty() ? "]" : "\n  ]";
  // Optional members are written only when set; the reader takes their absence as empty or false.
  if (!p.sicherung.empty()) text += ",\n  \"sicherung\": " + jsonString(p.sicherung);
  if (!p.pruefsummen.empty()) {
    text += ",\n  \"pruefsummen\": [";
    for (size_t n = 0; n < p.pruefsummen.size(); ++n)
      text += std::string(n ? "," : "") + "\n    " + jsonString(p.pruefsummen[n]);
    text += "\n  ]";
  }
  return text + (p.unfertig ? ",\n  \"unfertig\": true\n}" : "\n}");
}

std::string PluginVorhanden(const Installation& i) {
  auto p = LesePluginDateien(i);
  // The DLL's absence counts only against a finished list, since a cut-off installation may have
  // stopped before writing it.
  if (!p || (!p->unfertig && !existiert(verbinde({pluginZiele(i).binaer, "vantiro.dll"})))) return "";
  return p->version;
}

bool PluginIntakt(const Installation& i) {
  auto p = LesePluginDateien(i);
  // Equal lengths are what makes index n valid in both lists below.
  if (!p || p->unfertig || p->dateien.empty() || p->pruefsummen.size() != p->dateien.size()) return false;
  for (size_t n = 0; n < p->dateien.size(); ++n) {
    auto inhalt = leseDatei(p->dateien[n]);
    if (!inhalt || sha256Hex(*inhalt) != p->pruefsummen[n]) return false;
  }
  return true;
}

bool pluginPfadErlaubt(const std::string& pfad, const Installation& i) {
  std::string sauber = saeubere(pfad);
  PluginOrdner z = pluginZiele(i);
  if (elternOrdner(sauber) == saeubere(z.binaer)) return true;
  // The added separator keeps out the data folder itself and siblings that merely begin with its
  // name, such as "data2".
  return sauber.starts_with(saeubere(z.daten) + trenner);
}

}  // namespace vantiro
