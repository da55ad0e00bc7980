#pragma once
#include <expected>
#include <string>

namespace vantiro {

// Hands any address to the system's default handler (the default browser for
// http and https) without waiting for it. The error is the system's reason
// when no handler could be started.
std::expected<void, std::string> oeffneMitSystem(const std::string& adresse);

}  // namespace vantiro
