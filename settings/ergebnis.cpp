#include "settings/ergebnis.h"

#include "core/json.h"

namespace vantiro {

std::string ergebnisJSON(const Ergebnis& e) {
  return JsonObjekt()
      .feld("weg", jsonString(e.Weg))
      .feld("datei", jsonString(e.Datei))
      .feld("sicherung", jsonString(e.Sicherung))
      .feld("docks", jsonTexteOderNull(e.Docks))
      .feld("fremdDocks", std::to_string(e.FremdDocks))
      .feld("warKaputt", jsonBool(e.WarKaputt))
      .feld("plugin", jsonString(e.Plugin))
      .feld("altesPlugin", jsonString(e.AltesPlugin))
      .text();
}

}  // namespace vantiro
