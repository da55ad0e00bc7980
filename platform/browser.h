#pragma once
#include <expected>
#include <string>

namespace vantiro {

// Hands an http or https address to the default browser without waiting for
// it. The error is the system's reason when no browser could be started, and
// any other kind of address is refused: the system would run a program or
// open a file for it.
std::expected<void, std::string> oeffneMitSystem(const std::string& adresse);

// Shows a file or folder in the system's file manager (Explorer: its folder
// opened with it selected). The error is the system's reason.
std::expected<void, std::string> zeigeImDateimanager(const std::string& pfad);

// Whether the address is one the browser opener takes.
inline bool webAdresse(const std::string& adresse) {
  return adresse.starts_with("http://") || adresse.starts_with("https://");
}

}  // namespace vantiro
