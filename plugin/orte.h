#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "obs/installation.h"

namespace vantiro {

// The machine-wide program-data folder (replaceable).
extern std::function<std::string()> programDataFolder;

struct PluginOrdner {
  std::string binaer;  // where OBS loads the DLL from
  std::string daten;   // the plugin's own resources
};

PluginOrdner pluginZiele(const Installation& i);
// The list of the files the program installed: "einrichter.json" in the data folder.
std::string pluginListe(const Installation& i);
// The file list "einrichter.json": the installed release and every file the
// installation wrote, in order.
struct pluginDateien {
  std::string version;
  std::vector<std::string> dateien;
  // Written before an installation's first file; the finished list has no
  // such mark. It then names every file the installation may have written.
  bool unfertig = false;
  // In an unfinished list: the backup folder of the plugin that this
  // installation replaced ("" when there was none).
  std::string sicherung;
  // In a finished list: the SHA-256 of each file as written, in the order of
  // `dateien` (none in lists of older versions).
  std::vector<std::string> pruefsummen;
};
// None when the file cannot be read or is not of that shape.
std::optional<pluginDateien> LesePluginDateien(const Installation& i);
// The list's text: two-space indentation, no line feed at the end.
std::string pluginDateienJSON(const pluginDateien& p);

// The version of the plugin this program installed and that is still in
// place; "" when there is none. An installation that never finished counts
// as there (whatever files it got), so that a removal or a new set-up takes
// it away; its list carries the mark `unfertig`.
std::string PluginVorhanden(const Installation& i);
// Whether the finished installation is as it was written: its list holds a
// checksum for every file, and every file is there with that checksum.
bool PluginIntakt(const Installation& i);

// Whether a removal may delete the path: a file directly in the binaries
// folder, or anything below the data folder.
bool pluginPfadErlaubt(const std::string& pfad, const Installation& i);

}  // namespace vantiro
