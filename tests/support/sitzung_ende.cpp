// Windows only: ends the user's session for the program's hidden session
// window as Windows does: the question, then the end. Prints the answer to
// the question. Waits up to 20 s for the window.
#include <windows.h>

#include <cstdio>

int main() {
  HWND fenster = nullptr;
  for (int i = 0; i < 400 && !fenster; ++i) {
    fenster = FindWindowW(L"VantiroSitzung", nullptr);
    if (!fenster) Sleep(50);
  }
  if (!fenster) return 1;
  LRESULT antwort = SendMessageW(fenster, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
  std::printf("abfrage %lld\n", static_cast<long long>(antwort));
  std::fflush(stdout);
  SendMessageW(fenster, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  return 0;
}
