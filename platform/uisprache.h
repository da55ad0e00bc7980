#pragma once
#include <cstdint>
#include <optional>

#include "core/sprache.h"

namespace vantiro {

// The language of the system's user interface; nothing when it cannot be read.
std::optional<Sprache> uiSprache();

// The language a Windows user-interface language id (LANGID) stands for:
// German for every id whose primary language is German; nothing for 0.
std::optional<Sprache> spracheAusKennung(std::uint16_t kennung);

}  // namespace vantiro
