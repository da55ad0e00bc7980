#pragma once
#include <filesystem>
#include <string>

#include "platform/pfad.h"
#include "tests/support/dateien.h"

namespace vantiro::test {

// A portable OBS folder: bin/64bit/obs64.exe and config/obs-studio below root.
// `markiert`: with OBS's marker file, without which OBS runs it portable only
// when it is started with --portable.
inline std::string portablesObs(const std::string& wurzel, const std::string& exeInhalt = "", bool markiert = true) {
  std::filesystem::create_directories(pfad(verbinde({wurzel, "bin", "64bit"})));
  std::filesystem::create_directories(pfad(verbinde({wurzel, "config", "obs-studio"})));
  schreibe(verbinde({wurzel, "bin", "64bit", "obs64.exe"}), exeInhalt);
  if (markiert) schreibe(verbinde({wurzel, "portable_mode.txt"}), "");
  return wurzel;
}

}  // namespace vantiro::test
