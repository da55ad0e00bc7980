#pragma once
#include <string>

namespace vantiro {

// Opens the address in the user's default browser without waiting for it.
// False when no opener could be started.
bool oeffneImBrowser(const std::string& adresse);

}  // namespace vantiro
