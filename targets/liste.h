#pragma once
#include <string>
#include <vector>

#include "obs/installation.h"

namespace vantiro {

// The user.ini an installation uses (global.ini's Locations/Configuration for
// an installed OBS, read as OBS 31 and later read it, else in the settings
// folder). Not tested for existence.
std::string userIniPfad(const Installation& i);

// Fills in version, settings file or reason, the docks present and the plugin.
// `laufendeExe`: the program file of an OBS that runs on these settings,
// whose version then decides how they are read.
// `laeuftPortabel`: an OBS of that folder runs in its portable mode now.
void ergaenzeZiel(Installation& i, const std::string& laufendeExe = "", bool laeuftPortabel = false);

// From the newest start's log: whether OBS loaded what is set up here (the
// plugin, or for docks its browser module); nothing where no start since
// tells (a plugin counts from a start after its installation).
void bestaetige(Installation& i);

// Every OBS on this PC: the installed one, then the portable ones from the
// running processes and the extra folders, each completed by ergaenzeZiel.
std::vector<Installation> FindeInstallationen(const std::vector<std::string>& zusatz);

}  // namespace vantiro
