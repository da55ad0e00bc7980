#include "obs/installation.h"

#include "core/json.h"

namespace vantiro {

std::string installationJSON(const Installation& i) {
  std::string vorhanden = "null";
  if (!i.Vorhanden.empty()) {
    std::vector<std::string> ids;
    for (const auto& id : i.Vorhanden) ids.push_back(jsonString(id));
    vorhanden = jsonArray(ids);
  }
  return JsonObjekt()
      .feld("art", jsonString(i.Art))
      .feld("programm", jsonString(i.Programm))
      .feld("ordner", jsonString(i.Ordner))
      .feld("name", jsonString(i.Name))
      .feld("laeuft", jsonBool(i.Laeuft))
      .feld("version", jsonString(i.Version))
      .feld("datei", jsonString(i.Datei))
      .feld("grund", jsonString(i.Grund))
      .feld("vorhanden", vorhanden)
      .feld("fremdDocks", std::to_string(i.FremdDocks))
      .feld("plugin", jsonString(i.Plugin))
      .text();
}

}  // namespace vantiro
