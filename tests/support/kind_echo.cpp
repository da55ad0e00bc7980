// A child for the process tests: prints each argument and the variable
// VANTIRO_TEST on a line of its own, in UTF-8, and exits with code 7.
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include "platform/wtext.h"

int main() {
  int n = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &n);
  std::string aus;
  for (int i = 1; i < n; ++i) aus += vantiro::ausWide(argv[i]) + "\n";
  wchar_t wert[1024];
  DWORD l = GetEnvironmentVariableW(L"VANTIRO_TEST", wert, 1024);
  aus += "VANTIRO_TEST=" + vantiro::ausWide(std::wstring(wert, l)) + "\n";
  _setmode(_fileno(stdout), _O_BINARY);  // the bytes as they are, no CR LF
  std::fwrite(aus.data(), 1, aus.size(), stdout);
  return 7;
}
#else
#include <cstdlib>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) std::printf("%s\n", argv[i]);
  const char* w = std::getenv("VANTIRO_TEST");
  std::printf("VANTIRO_TEST=%s\n", w ? w : "");
  return 7;
}
#endif
