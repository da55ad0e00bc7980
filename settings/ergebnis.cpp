#include "settings/ergebnis.h"

#include "core/json.h"

namespace vantiro {

std::string ergebnisJSON(const Ergebnis& e) {
  std::string docks = "null";
  if (!e.Docks.empty()) {
    std::vector<std::string> titel;
    for (const auto& t : e.Docks) titel.push_back(jsonString(t));
    docks = jsonArray(titel);
  }
  return JsonObjekt()
      .feld("weg", jsonString(e.Weg))
      .feld("datei", jsonString(e.Datei))
      .feld("sicherung", jsonString(e.Sicherung))
      .feld("docks", docks)
      .feld("fremdDocks", std::to_string(e.FremdDocks))
      .feld("warKaputt", jsonBool(e.WarKaputt))
      .feld("plugin", jsonString(e.Plugin))
      .text();
}

}  // namespace vantiro
