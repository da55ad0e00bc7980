#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantiro {

// Known folders, as UTF-8 paths; nothing when the system cannot tell.
std::optional<std::string> profilOrdner();   // the user's home / profile
std::optional<std::string> roamingOrdner();  // roaming application data: the APPDATA value where set
std::optional<std::string> cacheOrdner();    // local application data / XDG cache
std::optional<std::string> konfigOrdner();   // per-user configuration

// The user's documents folder: where the system keeps it (also moved or in
// OneDrive), then the usual places, in order of preference; none of them is
// tested for existence.
std::vector<std::string> dokumenteOrdner();

// The folders Windows Security's Controlled folder access guards by default,
// where they really are (redirected, on OneDrive): Documents, Desktop,
// Pictures, Videos, Music and Favorites, and the usual places of each under
// the profile. Its refusal to create something there reads "not found" as
// often as "access denied".
std::vector<std::string> geschuetzteOrdner();
// The backend's part: the system's own locations of those folders.
std::vector<std::string> systemSchutzOrdner();
// Whether the path lies in one of those that exists.
bool imGeschuetztenOrdner(const std::string& pfad);

// The documents folder as the system names it; nothing where it names none.
std::optional<std::string> systemDokumente();

// The machine-wide program-data folder: the ProgramData value, else the
// system's default place.
std::string maschinenDatenOrdner();

// The folder programs are installed in: the ProgramFiles value, else the
// system's default place.
std::string programmeOrdner();

// The folder that a product's installer registered for the whole machine
// (Windows: the default value of the product's key under SOFTWARE of the
// local machine, in the 64-bit view, then in the 32-bit one); nothing where
// there is none, and always nothing outside Windows.
std::optional<std::string> registrierterOrdner(std::string_view produkt);

// The roots of the local drives C: to Z: to search for portable programs, in
// alphabetical order, found without touching the drives themselves; none
// where the system has no drive letters.
std::vector<std::string> laufwerksWurzeln();

// Whether a folder of this name belongs to the system (its own files,
// installed programs, the recycle bin), so that a search passes it by.
bool systemOrdnerName(std::string_view name);

// Full path of the program file this process runs as: the one noted with
// `merkeEigenesProgramm`, else the loader's, which keeps the name the process
// was started from even after the file has been renamed.
std::optional<std::string> eigenesProgramm();
void merkeEigenesProgramm(const std::string& pfad);
// The loader's path of the running program file (each backend's own).
std::optional<std::string> geladenesProgramm();

// An environment variable in UTF-8; nothing when it is not set.
std::optional<std::string> umgebung(const std::string& name);

}  // namespace vantiro
