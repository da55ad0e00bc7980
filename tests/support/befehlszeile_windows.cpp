// Windows tests under Wine: Wine does not answer the documented query for a
// process's command line, so the tests read it from the process's parameter
// block, which needs the right to read its memory. The program itself never
// does that (it counts the arguments as unknown there).
#include <gtest/gtest.h>
#include <windows.h>
#include <winternl.h>

#include <optional>
#include <string>

#include "platform/prozesse.h"

namespace {

std::optional<std::string> ausSpeicher(std::uint32_t pid) {
  using Abfrage = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  static const auto abfrage = reinterpret_cast<Abfrage>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  if (!abfrage) return std::nullopt;
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!h) return std::nullopt;
  std::optional<std::string> zeile;
  PROCESS_BASIC_INFORMATION basis{};
  PEB peb{};
  RTL_USER_PROCESS_PARAMETERS parameter{};
  if (abfrage(h, ProcessBasicInformation, &basis, sizeof basis, nullptr) >= 0 && basis.PebBaseAddress &&
      ReadProcessMemory(h, basis.PebBaseAddress, &peb, sizeof peb, nullptr) &&
      ReadProcessMemory(h, peb.ProcessParameters, &parameter, sizeof parameter, nullptr)) {
    std::wstring text(parameter.CommandLine.Length / sizeof(wchar_t), L'\0');
    if (text.empty() || ReadProcessMemory(h, parameter.CommandLine.Buffer, text.data(), parameter.CommandLine.Length, nullptr)) {
      int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
      std::string utf8(static_cast<size_t>(n), '\0');
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n, nullptr, nullptr);
      zeile = std::move(utf8);
    }
  }
  CloseHandle(h);
  return zeile;
}

struct Befehlszeilen : ::testing::Environment {
  void SetUp() override { vantiro::befehlszeileErsatz = ausSpeicher; }
};
const auto* eingetragen = ::testing::AddGlobalTestEnvironment(new Befehlszeilen);

}  // namespace
