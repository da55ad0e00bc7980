#pragma once
#include <cstdint>

namespace vantiro {

// The Windows user-interface language id (LANGID); 0 when it cannot be read.
std::uint16_t uiSprachKennung();

}  // namespace vantiro
