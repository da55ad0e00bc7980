#pragma once
// Windows only: a file held open by another process.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/datei.h"
#include "platform/ordner.h"
#include "platform/pfad.h"

namespace vantiro::test {

// Another process holds a plugin file open, as a running OBS holds its
// plugins: the file cannot be deleted.
struct Halter {
  PROCESS_INFORMATION pi{};
  std::string marker;
  Halter(const std::string& datei, const std::string& m) : marker(m) {
    std::wstring exe = pfad(verbinde({elternOrdner(*eigenesProgramm()), "halter.exe"})).wstring();
    std::wstring zeile = L"\"" + exe + L"\" \"" + pfad(datei).wstring() + L"\" \"" + pfad(marker).wstring() + L"\"";
    STARTUPINFOW si{.cb = sizeof(STARTUPINFOW)};
    // Under Wine a start now and then fails for a moment while the machine is busy.
    bool gestartet = false;
    DWORD fehler = 0;
    for (int versuch = 0; versuch < 5 && !gestartet; ++versuch) {
      gestartet = CreateProcessW(exe.c_str(), zeile.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
      if (!gestartet) {
        fehler = GetLastError();
        Sleep(200);
      }
    }
    EXPECT_TRUE(gestartet) << "error " << fehler;
    for (int i = 0; i < 500 && !existiert(marker); ++i) Sleep(10);
    EXPECT_TRUE(existiert(marker));
  }
  ~Halter() {
    (void)loescheDatei(marker);
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
};

}  // namespace vantiro::test
