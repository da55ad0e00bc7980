#pragma once
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/fehler.h"
#include "core/typen.h"
#include "settings/ini.h"
#include "settings/jsonwert.h"

namespace vantiro {

// One dock entry: an object's members. An array element that is no object is
// held as a raw entry whose single member has the name rohName.
using Eintrag = std::map<std::string, JsonWert>;
using DockListe = std::vector<Eintrag>;
inline const std::string rohName("\0roh", 4);

// How the dock list of a settings file reads: no list at all, a list, or a
// value that is no list OBS would read.
enum class DockZustand : unsigned char { leer, ok, kaputt };
std::string_view zustandText(DockZustand z);  // "leer", "ok", "kaputt"

struct GeleseneDocks {
  DockListe liste;
  DockZustand zustand = DockZustand::leer;
};

// The dock list as that OBS reads it from the document.
GeleseneDocks LeseDocks(const Ini& ini, ObsLeser leser = ObsLeser::ab29_1);
// Writes the list where that OBS reads it; false when that place cannot be
// written without touching other text (SetzeFuerObs).
bool SetzeDocks(Ini& ini, const DockListe& liste, ObsLeser leser = ObsLeser::ab29_1);
// Whether the file holds exactly that list for each of the readers.
std::expected<void, Fehler> PruefeDocks(const std::string& pfad, const DockListe& erwartet,
                                        const std::vector<ObsLeser>& leser = {ObsLeser::ab29_1});
// Where and what that OBS reads of the dock list.
ObsFund docksFund(const Ini& ini, ObsLeser leser);

// How the OBS of that version reads its settings; both ways when the version
// is not known.
std::vector<ObsLeser> obsLeserFuer(std::string_view version);

// Merges the wished docks into the list: foreign entries stay as they are and
// where they are, the program's docks are updated in place, dropped when no
// longer wished, and new ones appended in the order of the wishes.
DockListe Eintragen(const DockListe& liste, DockZustand zustand, const std::vector<DockWunsch>& wuensche);
std::vector<std::string> Unsere(const DockListe& liste, DockZustand zustand);
bool istUnserDock(const Eintrag& e);

std::string dockUUID(std::string_view id);

std::string dockJSON(const DockListe& liste);

}  // namespace vantiro
