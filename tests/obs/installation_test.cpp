#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "obs/installation.h"
#include "platform/ordner.h"
#include "platform/pfad.h"
#include "tests/support/dateien.h"
#include "tests/support/schutz.h"

namespace vantiro {
namespace {

namespace fs = std::filesystem;

TEST(Installation, DefaultFolders) {
  test::TempOrdner d;
  {
    test::UmgebungsWert ordner("VANTIRODOCKS_ORDNER", d.pfad);
    test::UmgebungsWert programm("VANTIRODOCKS_PROGRAMM", d / "prog");
    EXPECT_EQ(standardOrdner(), d.pfad);
    EXPECT_EQ(standardProgramm(), d / "prog");
  }
  test::UmgebungsWert ordner("VANTIRODOCKS_ORDNER", "");
  test::UmgebungsWert programm("VANTIRODOCKS_PROGRAMM", "");
  test::UmgebungsWert appdata("APPDATA", d / "Roaming");
  EXPECT_EQ(standardOrdner(), verbinde({d / "Roaming", "obs-studio"}));
  test::UmgebungsWert programme("ProgramFiles", "");
  EXPECT_EQ(standardProgramm(), verbinde({"C:\\Program Files", "obs-studio"}));
}

// An OBS log as OBS writes it: time stamps before each line, the banner a few
// lines down.
std::string obsLog(const std::string& version, size_t fuellung = 0) {
  std::string log = "10:15:32.101: CPU Name: AMD Ryzen 7 5800X 8-Core Processor\n";
  log += std::string(fuellung, ' ') + "\n";
  log += "10:15:32.101: Physical Memory: 32692MB Total, 21003MB Free\n";
  log += "10:15:32.102: OBS " + version + " (64-bit, windows)\n";
  log += "10:15:32.102: ---------------------------------\n";
  return log;
}

TEST(Installation, VersionFromProgramFileOrLog) {
  test::TempOrdner d;
  Installation i{.Programm = d / "prog", .Ordner = d / "settings"};
  fs::create_directories(pfad(d / "settings/logs"));
  std::map<std::string, std::string> versionen;
  test::SlotWert<decltype(exeProductVersion)> version{exeProductVersion, [&](const std::string& exe) {
                                                        EXPECT_EQ(exe, verbinde({d / "prog", "bin", "64bit", "obs64.exe"}));
                                                        return versionen[exe];
                                                      }};
  std::string exe = verbinde({d / "prog", "bin", "64bit", "obs64.exe"});
  const std::pair<std::string, std::string> faelle[] = {
      {"31.0", "31.0.0"}, {"31.0.2.0", "31.0.2"}, {"30.02.1", "30.02.1"}, {"31.0.", "31.0.0"},
      {"", "30.1.2"}, {"v30.1", "30.1.2"}, {"OBS 29", "30.1.2"},
  };
  test::schreibe(d / "settings/logs/2025-01-01 10-15-32.txt", obsLog("30.1.2"));
  for (const auto& [produkt, version] : faelle) {
    versionen[exe] = produkt;
    EXPECT_EQ(obsVersion(i), version) << produkt;
  }
  versionen[exe] = "";
  test::schreibe(d / "settings/logs/2025-01-01 10-15-32.txt", obsLog("30.1.2", 4096));
  EXPECT_EQ(obsVersion(i), "") << "banner beyond the first 4096 bytes";
  fs::remove_all(pfad(d / "settings/logs"));
  EXPECT_EQ(obsVersion(i), "");
}

TEST(Installation, MajorVersion) {
  const std::pair<std::string, int> faelle[] = {{"31.0.2", 31}, {"", 0}, {"x.1", 0}, {"28", 28}, {"-1.0", 0}, {"007.1", 7}};
  for (const auto& [text, zahl] : faelle) EXPECT_EQ(hauptVersion(text), zahl) << text;
}

}  // namespace
}  // namespace vantiro
