#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "obs/installation.h"

namespace vantiro {

// The portable OBS a path belongs to: the root itself, its bin\64bit folder,
// its obs64.exe, its config or its config\obs-studio folder. Nothing when the
// root lacks bin\64bit\obs64.exe or config\obs-studio.
std::optional<Installation> portableAus(const std::string& pfad);

// Whether an OBS of that portable folder, started with these arguments, runs
// in portable mode (reads and writes the folder's own settings): started with
// "--portable" or "-p", or with one of OBS's marker files in the folder.
// Otherwise it uses the installed OBS's settings. Unknown arguments: only a
// marker file tells.
bool imPortablenModus(const std::string& wurzel, const std::optional<std::vector<std::string>>& argumente);

// Start folders of the search (replaceable, like the process look-ups); by
// default the user's usual folders, the home folder, then the drive roots.
extern std::function<std::vector<std::string>()> portableSearchRoots;
std::vector<std::string> portableStartOrdner();

// Visits the folders below the roots, three levels deep, until the budget is
// spent, and returns the roots of the portable OBS found, in finding order.
// `besucht`, when given, receives the number of folders tested.
std::vector<std::string> suchePortable(const std::vector<std::string>& wurzeln,
                                       std::chrono::steady_clock::duration budget, size_t* besucht = nullptr);

}  // namespace vantiro
