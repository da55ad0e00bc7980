#pragma once
#include <string>
#include <string_view>

#include "core/typen.h"

namespace vantiro {

// The dock id of a dock address of the service ("https://<service host>/dock/<id>"),
// or "" for any other address.
std::string dockKennungAusURL(std::string_view adresse);

// The one rule for a dock of the service, wherever one comes in (pairing,
// saved connection, set-up): an id, a title, and an address of the service
// that names exactly that id.
bool gueltigerDock(const DockWunsch& d);

}  // namespace vantiro
