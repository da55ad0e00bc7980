#pragma once
#include <cstdint>
#include <string>

namespace vantiro {

// The system's text for the last failed socket call of this thread.
std::string letzterNetzFehler();

}  // namespace vantiro

namespace vantiro {

// Socket options for the listener: no other process may bind the same port
// (cpp-httplib's defaults would let one share it on Linux and Windows).
void exklusiverPort(std::uintptr_t socket);

}  // namespace vantiro
