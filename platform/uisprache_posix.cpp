#include <cstdlib>
#include <string_view>

#include "platform/uisprache.h"

namespace vantiro {

// Stand-in: the locale variables in their usual order of precedence.
std::optional<Sprache> uiSprache() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    return std::string_view(v).starts_with("de") ? Sprache::de : Sprache::en;
  }
  return std::nullopt;
}

}  // namespace vantiro
