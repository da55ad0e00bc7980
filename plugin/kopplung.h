#pragma once
#include <expected>
#include <string>
#include <vector>

#include "core/fehler.h"
#include "core/typen.h"
#include "obs/installation.h"

namespace vantiro {

// The plugin's pairing file: <settings folder>/plugin_config/vantiro/config.json.
std::string kopplungsDatei(const Installation& i);

// The file's text: two-space indentation, "&" plain, "<" and ">" escaped,
// the local time in RFC 3339, one line feed at the end.
std::string kopplungsText(const std::string& kanal, const std::vector<DockWunsch>& docks, const std::string& zeit);

// The moment as RFC 3339 with the zone's offset ("Z" for UTC), whole seconds.
std::string rfc3339Jetzt();

std::expected<void, Fehler> SchreibeKopplung(const std::string& kanal, const std::vector<DockWunsch>& docks,
                                             const Installation& i);
// The dock ids of the pairing file in file order; empty when it cannot be read.
std::vector<std::string> LeseKopplung(const Installation& i);

}  // namespace vantiro
