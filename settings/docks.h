#pragma once
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/fehler.h"
#include "core/typen.h"
#include "settings/ini.h"

namespace vantiro {

// A JSON value as read from OBS's settings. Numbers keep their literal text,
// so writing a list back never changes one.
struct JsonWert {
  enum class Art : unsigned char { text, zahl, wahr, falsch, null, liste, objekt };
  Art art = Art::null;
  std::string text;                       // a text, or a number's literal
  std::vector<JsonWert> elemente;         // liste
  std::map<std::string, JsonWert> member; // objekt; byte order of the names
  friend bool operator==(const JsonWert&, const JsonWert&) = default;
};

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

GeleseneDocks LeseDocks(const Ini& ini);
void SetzeDocks(Ini& ini, const DockListe& liste);
std::expected<void, Fehler> PruefeDocks(const std::string& pfad, const DockListe& erwartet);

// Merges the wished docks into the list: foreign entries stay as they are and
// where they are, the program's docks are updated in place, dropped when no
// longer wished, and new ones appended in the order of the wishes.
DockListe Eintragen(const DockListe& liste, DockZustand zustand, const std::vector<DockWunsch>& wuensche);
std::vector<std::string> Unsere(const DockListe& liste, DockZustand zustand);
bool istUnserDock(const Eintrag& e);

std::string dockUUID(std::string_view id);

std::string dockJSON(const DockListe& liste);
std::string jsonText(const JsonWert& w);

std::string iniMaskieren(std::string_view s);
std::string iniDemaskieren(std::string_view s);

// Parses one JSON value from the start of `text` the way OBS's dock list is
// read: numbers as literals, invalid UTF-8 in texts as U+FFFD. `ende`
// receives the offset just after the value.
std::expected<JsonWert, std::string> leseJsonWert(std::string_view text, size_t* ende);

}  // namespace vantiro
