#include <cerrno>
#include <cstring>

#include "platform/netz.h"

namespace vantiro {

std::string letzterNetzFehler() { return std::strerror(errno); }

}  // namespace vantiro

namespace vantiro {

// Nothing to set: without SO_REUSEPORT a second bind of the port fails.
void exklusiverPort(std::uintptr_t) {}

}  // namespace vantiro
