#pragma once
#include <optional>
#include <string>
#include <vector>

#include "obs/installation.h"

namespace vantiro {

// The user.ini an installation uses (global.ini's Locations/Configuration for
// an installed OBS, read as its version reads it, else in the settings
// folder); nothing when that key reads differently for older and newer OBS
// and the version is not known. Not tested for existence.
std::optional<std::string> userIniPfad(const Installation& i);

// Fills in version, settings file or reason, the docks present and the plugin.
void ergaenzeZiel(Installation& i);

// Every OBS on this PC: the installed one, then the portable ones from the
// running processes and the extra folders, each completed by ergaenzeZiel.
std::vector<Installation> FindeInstallationen(const std::vector<std::string>& zusatz);

}  // namespace vantiro
