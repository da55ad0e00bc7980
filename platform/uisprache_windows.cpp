#include <windows.h>

#include "platform/uisprache.h"

namespace vantiro {

std::uint16_t uiSprachKennung() { return GetUserDefaultUILanguage(); }

}  // namespace vantiro
