#pragma once
#include <string_view>

namespace vantiro {

// A file of the built-in ui folder, by its path inside the folder ("fonts/x.woff2").
struct UiDatei {
  std::string_view name;
  std::string_view inhalt;
};

const UiDatei* uiDatei(std::string_view name);

}  // namespace vantiro
