#pragma once
// Windows only: a system dialog (a message box, the folder dialog) of this
// process, or of any with `jederProzess`, found by its title once it shows,
// as the user would see it; null after 20 s without it.
#include <windows.h>

#include <string>

namespace vantiro::test {

inline HWND findeDialog(const std::wstring& titel, bool jederProzess = false) {
  struct Suche {
    std::wstring titel;
    bool jederProzess;
    HWND gefunden = nullptr;
  } s{titel, jederProzess};
  for (int i = 0; i < 1000 && !s.gefunden; ++i) {
    EnumWindows(
        [](HWND h, LPARAM l) -> BOOL {
          auto* s = reinterpret_cast<Suche*>(l);
          DWORD pid = 0;
          GetWindowThreadProcessId(h, &pid);
          wchar_t klasse[64] = {}, text[512] = {};
          GetClassNameW(h, klasse, 64);
          GetWindowTextW(h, text, 512);
          if ((!s->jederProzess && pid != GetCurrentProcessId()) || wcscmp(klasse, L"#32770") != 0 || s->titel != text || !IsWindowVisible(h))
            return TRUE;
          s->gefunden = h;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&s));
    if (!s.gefunden) Sleep(20);
  }
  return s.gefunden;
}

// Presses one of the dialog's buttons (IDOK, IDCANCEL).
inline void druecke(HWND dialog, int knopf) { PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(knopf, BN_CLICKED), 0); }

}  // namespace vantiro::test
