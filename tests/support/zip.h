#pragma once
// ZIP packages made by the tests, with libzip, in memory.
#include <cstdint>
#include <string>
#include <vector>

namespace vantiro::test {

struct Mitglied {
  std::string name;
  std::string inhalt;
  std::uint32_t modus = 0100644;  // Unix mode as an archiver records it
  bool gepackt = false;           // deflate instead of stored
};

std::string zipAus(const std::vector<Mitglied>& mitglieder);

// A package of the plugin's shape: the DLL and a few data files.
std::string pluginZip(const std::string& dllInhalt = "MZ-vantiro");

// A Windows program file of the given machine (0x8664 x64, 0xAA64 ARM64,
// 0x014C x86), as small as its header allows.
std::string peDatei(std::uint16_t maschine);

// A 64-bit Windows program file of that machine whose import table names
// these DLLs, in one section.
std::string peMitImporten(std::uint16_t maschine, const std::vector<std::string>& dlls);

// Overwrites the little-endian 32-bit value at `stelle`.
void setzeU32(std::string& bytes, size_t stelle, std::uint32_t wert);

}  // namespace vantiro::test
