// Stands in for a Windows tool (mshta.exe, taskkill.exe) in the test prefix's
// system folder: writes the raw command line it was started with, in UTF-8,
// to the file named by VANTIRO_ZEUGE. As mshta it ends as if the user had
// closed the alert; with VANTIRO_ZEUGE_WARTET set it writes its process id
// to that file and stays for 60 s, as a helper that waits for something.
// Built with ZEUGE_DATEI, it stands in for the script hosts during the whole
// Windows test run and adds a line for each start to that file.
#include <windows.h>

#include <fstream>
#include <string>

#include "platform/wtext.h"

int main() {
#ifdef ZEUGE_DATEI
  std::ofstream(ZEUGE_DATEI, std::ios::binary | std::ios::app) << vantiro::ausWide(GetCommandLineW()) << "\n";
  return 0;
#endif
  wchar_t datei[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"VANTIRO_ZEUGE", datei, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 2;
  std::ofstream(datei, std::ios::binary) << vantiro::ausWide(GetCommandLineW());
  n = GetEnvironmentVariableW(L"VANTIRO_ZEUGE_WARTET", datei, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 0;
  std::string pid = std::to_string(GetCurrentProcessId());
  std::ofstream((std::wstring(datei) + L".tmp").c_str(), std::ios::binary) << pid;
  MoveFileExW((std::wstring(datei) + L".tmp").c_str(), datei, MOVEFILE_REPLACE_EXISTING);
  Sleep(60000);
  return 0;
}
