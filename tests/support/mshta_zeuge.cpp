// Stands in for a Windows tool (mshta.exe, taskkill.exe) in the test prefix's
// system folder: writes the raw command line it was started with, in UTF-8,
// to the file named by VANTIRO_ZEUGE. As mshta it ends as if the user had
// closed the alert; with VANTIRO_ZEUGE_WARTET set it writes its process id
// to that file and stays for 60 s, as a helper that waits for something.
// Built with ZEUGE_DATEI, it stands in for the script hosts during the whole
// Windows test run and adds a line for each start to that file.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <fstream>
#include <string>

#include "platform/wtext.h"

// The program file name of the process that started this one.
static std::wstring eltern() {
  HANDLE liste = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (liste == INVALID_HANDLE_VALUE) return L"";
  PROCESSENTRY32W e{sizeof e};
  DWORD elternNummer = 0;
  for (BOOL ok = Process32FirstW(liste, &e); ok; ok = Process32NextW(liste, &e))
    if (e.th32ProcessID == GetCurrentProcessId()) elternNummer = e.th32ParentProcessID;
  std::wstring name;
  e.dwSize = sizeof e;
  for (BOOL ok = Process32FirstW(liste, &e); ok && elternNummer; ok = Process32NextW(liste, &e))
    if (e.th32ProcessID == elternNummer) name = e.szExeFile;
  CloseHandle(liste);
  return name;
}

// With the argument --rechte=FILE it writes only whether it runs elevated
// ("erhoeht" or "gewoehnlich") and, on a second line, the program file name
// of the process that started it, to FILE: a start through the desktop's
// shell gets the shell's environment, not the test's.
static bool rechte() {
  int anzahl = 0;
  LPWSTR* teile = CommandLineToArgvW(GetCommandLineW(), &anzahl);
  std::wstring datei;
  for (int i = 1; teile && i < anzahl; ++i)
    if (std::wstring(teile[i]).starts_with(L"--rechte=")) datei = std::wstring(teile[i]).substr(9);
  if (teile) LocalFree(teile);
  if (datei.empty()) return false;
  HANDLE token = nullptr;
  TOKEN_ELEVATION e{};
  DWORD n = 0;
  bool erhoeht = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) &&
                 GetTokenInformation(token, TokenElevation, &e, sizeof e, &n) && e.TokenIsElevated;
  if (token) CloseHandle(token);
  std::ofstream((datei + L".tmp").c_str(), std::ios::binary)
      << (erhoeht ? "erhoeht" : "gewoehnlich") << "\n" << vantiro::ausWide(eltern());
  MoveFileExW((datei + L".tmp").c_str(), datei.c_str(), MOVEFILE_REPLACE_EXISTING);
  return true;
}

int main() {
  if (rechte()) return 0;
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
