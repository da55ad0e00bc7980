#pragma once
#include <optional>
#include <string_view>

#include "core/typen.h"

namespace vantiro {

// Where the program file of the newest release lies, below the service's address.
inline constexpr std::string_view programmDownload = "/uploads/tarnel/vantiro-fuer-OBS.exe";

// The current signed release record of the program, when usable.
std::optional<Stand> LadeStand();

// The release record when it is newer than this program.
std::optional<Stand> neuererStand();

}  // namespace vantiro
