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

// Overwrites the little-endian 32-bit value at `stelle`.
void setzeU32(std::string& bytes, size_t stelle, std::uint32_t wert);

}  // namespace vantiro::test
