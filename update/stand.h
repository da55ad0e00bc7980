#pragma once
#include <optional>

#include "core/typen.h"

namespace vantiro {

// The current signed release record of the program, when usable.
std::optional<Stand> LadeStand();

// The release record when it is newer than this program.
std::optional<Stand> neuererStand();

}  // namespace vantiro
