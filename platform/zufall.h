#pragma once
#include <cstddef>

namespace vantiro {

// Bytes from the system's cryptographically secure generator.
void zufallsBytes(void* ziel, std::size_t n);

}  // namespace vantiro
