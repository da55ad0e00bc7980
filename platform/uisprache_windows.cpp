/*
 * Hands the user's display language id to the shared mapping, where 0 becomes nothing.
 */
#include <windows.h>

#include "platform/uisprache.h"

namespace vantiro {

std::optional<Sprache> uiSprache() { return spracheAusKennung(GetUserDefaultUILanguage()); }

}  // namespace vantiro
