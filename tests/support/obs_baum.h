#pragma once
#include <filesystem>
#include <string>

#include "platform/pfad.h"
#include "tests/support/dateien.h"

namespace vantiro::test {

// A portable OBS folder: bin/64bit/obs64.exe and config/obs-studio below root.
inline std::string portablesObs(const std::string& wurzel, const std::string& exeInhalt = "") {
  std::filesystem::create_directories(pfad(verbinde({wurzel, "bin", "64bit"})));
  std::filesystem::create_directories(pfad(verbinde({wurzel, "config", "obs-studio"})));
  schreibe(verbinde({wurzel, "bin", "64bit", "obs64.exe"}), exeInhalt);
  return wurzel;
}

}  // namespace vantiro::test
