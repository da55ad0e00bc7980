#pragma once
// The request that installs the newer release the start found.
#include <expected>
#include <string>

#include "app/app.h"

namespace vantiro {

// "/api/selbst-update".
std::expected<std::string, Fehler> selbstUpdate(App& app, const Anfrage& a);

}  // namespace vantiro
