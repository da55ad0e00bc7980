#pragma once
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/fehler.h"

namespace vantiro {

// File operations on UTF-8 paths. Errors carry the system's reason in the
// form "<operation> <path>: <reason>"; callers that talk to the user replace
// them with their own message.
std::expected<std::string, Fehler> leseDatei(const std::string& pfad);

// Creates the file or empties an existing one; 0644 where modes exist, 0600
// for a private file (only the user may read it).
std::expected<void, Fehler> schreibeDatei(const std::string& pfad, std::string_view inhalt, bool privat = false);

// Renames `von` to `nach`, replacing an existing `nach` in one step.
std::expected<void, Fehler> ersetzeDatei(const std::string& von, const std::string& nach);

bool loescheDatei(const std::string& pfad);

// Creates the folder with all missing parents; 0755 where modes exist, 0700
// for a private folder.
std::expected<void, Fehler> erstelleOrdner(const std::string& pfad, bool privat = false);

struct OrdnerEintrag {
  std::string name;
  bool istOrdner = false;
};
std::expected<std::vector<OrdnerEintrag>, Fehler> listeOrdner(const std::string& pfad);

bool existiert(const std::string& pfad);

}  // namespace vantiro
