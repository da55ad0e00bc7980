#pragma once
#include <string_view>

namespace vantiro {

// Whether two UTF-8 texts are equal without regard to letter case, over all of
// Unicode ("ÜBER" equals "über"), as the system compares file names.
bool gleichOhneGross(std::string_view a, std::string_view b);

}  // namespace vantiro
