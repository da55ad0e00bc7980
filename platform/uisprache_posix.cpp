#include <cstdlib>
#include <string_view>

#include "platform/uisprache.h"

namespace vantiro {

// Stand-in: the locale variables in their usual order of precedence, mapped
// to the language ids Windows would report (German 0x0407, English 0x0409).
std::uint16_t uiSprachKennung() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    std::string_view wert(v);
    if (wert.starts_with("de")) return 0x0407;
    return 0x0409;
  }
  return 0;
}

}  // namespace vantiro
