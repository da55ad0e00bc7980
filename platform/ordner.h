#pragma once
#include <optional>
#include <string>

namespace vantiro {

// Known folders, as UTF-8 paths; nothing when the system cannot tell.
std::optional<std::string> profilOrdner();      // the user's home / profile
std::optional<std::string> roamingOrdner();     // roaming application data (APPDATA)
std::optional<std::string> cacheOrdner();       // local application data / XDG cache
std::optional<std::string> konfigOrdner();      // per-user configuration
std::optional<std::string> dokumenteOrdner();   // the user's documents
std::optional<std::string> programDataOrdner(); // machine-wide program data

// Full path of the running program file.
std::optional<std::string> eigenesProgramm();

// An environment variable in UTF-8; nothing when it is not set.
std::optional<std::string> umgebung(const std::string& name);

}  // namespace vantiro
