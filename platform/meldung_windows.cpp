#include <windows.h>

#include "platform/erhoeht_windows.h"
#include "platform/meldung.h"
#include "platform/wtext.h"

namespace vantiro {

void meldungsFenster(const std::string& titel, const std::string& text) {
  // In front, also when no window of the program is there to own it.
  HWND eigner = eignerFenster();
  MessageBoxW(eigner && IsWindow(eigner) ? eigner : nullptr, zuWide(text).c_str(), zuWide(titel).c_str(),
              MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

}  // namespace vantiro
