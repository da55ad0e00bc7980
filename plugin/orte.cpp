#include "plugin/orte.h"

#include "core/jsonlesen.h"
#include "platform/datei.h"
#include "platform/ordner.h"
#include "platform/pfad.h"

namespace vantiro {

std::function<std::string()> programDataFolder = maschinenDatenOrdner;

PluginOrdner pluginZiele(const Installation& i) {
  if (i.Art == InstallationsArt::portable)
    return {verbinde({i.Programm, "obs-plugins", "64bit"}), verbinde({i.Programm, "data", "obs-plugins", "vantiro"})};
  std::string basis = verbinde({programDataFolder(), "obs-studio", "plugins", "vantiro"});
  return {verbinde({basis, "bin", "64bit"}), verbinde({basis, "data"})};
}

std::string pluginListe(const Installation& i) { return verbinde({pluginZiele(i).daten, "einrichter.json"}); }

std::string PluginVorhanden(const Installation& i) {
  auto text = leseDatei(pluginListe(i));
  if (!text) return "";
  rapidjson::Document d;
  d.Parse(text->data(), text->size());
  if (d.HasParseError() || !d.IsObject()) return "";
  const auto* version = jsonMember(d, "version");
  const auto* dateien = jsonMember(d, "dateien");
  if ((version && !version->IsString()) || (dateien && !dateien->IsArray() && !dateien->IsNull())) return "";
  if (dateien && dateien->IsArray())
    for (const auto& f : dateien->GetArray())
      if (!f.IsString()) return "";
  if (!existiert(verbinde({pluginZiele(i).binaer, "vantiro.dll"}))) return "";
  return version ? std::string(version->GetString(), version->GetStringLength()) : "";
}

bool pluginPfadErlaubt(const std::string& pfad, const Installation& i) {
  std::string sauber = saeubere(pfad);
  PluginOrdner z = pluginZiele(i);
  if (elternOrdner(sauber) == saeubere(z.binaer)) return true;
  return sauber.starts_with(saeubere(z.daten) + trenner);
}

}  // namespace vantiro
