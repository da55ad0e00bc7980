#include <windows.h>

#include "platform/vergleich.h"
#include "platform/wtext.h"

namespace vantiro {

// The file system's own rule: ordinal, with the system's upper-case table.
bool gleichOhneGross(std::string_view a, std::string_view b) {
  // Bytes that are no UTF-8 would all become U+FFFD: those texts compare as bytes.
  for (auto t : {a, b})
    if (!t.empty() && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, t.data(), static_cast<int>(t.size()), nullptr, 0) == 0)
      return a == b;
  std::wstring wa = zuWide(a), wb = zuWide(b);
  return CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()), TRUE) ==
         CSTR_EQUAL;
}

}  // namespace vantiro
