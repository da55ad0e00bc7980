#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prozesse.h"

namespace vantiro {

// The kind of an installation: the installed OBS or a portable folder.
enum class InstallationsArt : unsigned char { normal, portable };
std::string_view artText(InstallationsArt a);  // "normal", "portable"

// One OBS Studio installation.
struct Installation {
  InstallationsArt Art = InstallationsArt::normal;
  std::string Programm;
  std::string Ordner;
  std::string Name;
  bool Laeuft = false;
  std::string Version;
  std::string Datei;
  std::string Grund;
  std::vector<std::string> Vorhanden;
  std::int64_t FremdDocks = 0;
  std::string Plugin;
  // What OBS's newest start tells of what is set up here: "geladen" (the
  // plugin, or for docks the browser module, loaded), "nicht-geladen" with
  // the reason, or "" where no start since tells.
  std::string Bestaetigt, BestaetigtGrund;
};

// Every key is always written; "vorhanden" is null when empty, "bestaetigt"
// null or {"stand", "grund"}.
std::string installationJSON(const Installation& i);

// The installed OBS's settings folder and program folder.
std::string standardOrdner();
std::string standardProgramm();

// "major.minor.patch" from the program file's product version, else from the
// banner of the newest log; "" when neither tells.
std::string obsVersion(const Installation& i);
// "major.minor.patch" from an obs64.exe's product version; "".
std::string exeVersion(const std::string& exe);
// "major.minor.patch" from the banner at the top of an OBS log; "".
std::string versionAusLog(std::string_view log);
// The number before the first "."; 0 when it is none.
int hauptVersion(std::string_view version);

// Replaceable operations, filled at start and always called through here.
// The running obs64.exe of this session, with the path "" for one whose
// program file could not be read.
extern std::function<std::vector<ProzessInfo>()> runningObsProcesses;
extern std::function<std::string(const std::string&)> exeProductVersion;

}  // namespace vantiro
