// Stands in for Windows' mshta.exe in the test prefix's system folder: writes
// the raw command line it was started with, in UTF-8, to the file named by
// VANTIRO_ZEUGE, and ends as if the user had closed the alert.
#include <windows.h>

#include <fstream>
#include <string>

#include "platform/wtext.h"

int main() {
  wchar_t datei[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"VANTIRO_ZEUGE", datei, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 2;
  std::ofstream(datei, std::ios::binary) << vantiro::ausWide(GetCommandLineW());
  return 0;
}
