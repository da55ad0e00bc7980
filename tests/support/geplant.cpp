// Planted beside the program by the test of the search order (tests/app/geplant.sh):
// as a DLL (version.dll, winhttp.dll, dwmapi.dll) or as powershell.exe it leaves
// a file "<its own path>.geladen" when Windows loads or starts it.
#include <windows.h>

static void markiere(HMODULE m) {
  wchar_t pfad[MAX_PATH + 16];
  DWORD n = GetModuleFileNameW(m, pfad, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  lstrcatW(pfad, L".geladen");
  CloseHandle(CreateFileW(pfad, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

#ifdef GEPLANT_DLL
BOOL WINAPI DllMain(HINSTANCE h, DWORD grund, LPVOID) {
  if (grund == DLL_PROCESS_ATTACH) markiere(h);
  return TRUE;
}
#else
int main() {
  markiere(nullptr);
  return 0;
}
#endif
