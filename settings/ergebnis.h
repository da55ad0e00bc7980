#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vantiro {

// What a set-up or removal did, as the page's result view shows it.
struct Ergebnis {
  std::string Weg;        // "plugin", "docks" or "entfernt"
  std::string Datei;
  std::string Sicherung;  // the backup folder
  std::vector<std::string> Docks;
  std::int64_t FremdDocks = 0;
  bool WarKaputt = false;
  std::string Plugin;
  // The backup of the plugin from before an installation that was cut off,
  // when this run took that installation away; "" otherwise.
  std::string AltesPlugin;
};

// All eight members, always; "docks" is null when there is no list.
std::string ergebnisJSON(const Ergebnis& e);

}  // namespace vantiro
