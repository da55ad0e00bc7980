#pragma once
#include <optional>
#include <string>

namespace vantiro {

// Shows the system's folder dialog in front of every window and returns the
// chosen folder, "" when the user cancelled, or nothing when no dialog could
// be shown.
std::optional<std::string> zeigeSystemOrdnerwahl(const std::string& beschreibung);

}  // namespace vantiro
