#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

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

#ifdef _WIN32
// OBS installed on another drive: its installer's note in the registry, in
// either view, names the folder; a note without obs64.exe there does not count.
TEST(Installation, ProgramFolderFromTheInstallersNote) {
  test::TempOrdner d;
  test::UmgebungsWert programm("VANTIRODOCKS_PROGRAMM", "");
  test::UmgebungsWert programme("ProgramFiles", d / "Programme");
  std::string anderswo = d / "D-Laufwerk/OBS Studio";
  for (REGSAM sicht : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    SCOPED_TRACE(sicht == KEY_WOW64_64KEY ? "64-bit view" : "32-bit view");
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OBS Studio", 0, nullptr, 0, KEY_SET_VALUE | sicht, nullptr, &k,
                              nullptr),
              0);
    std::wstring wert = pfad(anderswo).wstring();
    RegSetValueExW(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(wert.c_str()),
                   static_cast<DWORD>((wert.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
    struct Weg {
      REGSAM sicht;
      ~Weg() { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OBS Studio", sicht, 0); }
    } weg{sicht};
    EXPECT_EQ(standardProgramm(), verbinde({d / "Programme", "obs-studio"})) << "no obs64.exe there yet";
    fs::create_directories(pfad(verbinde({anderswo, "bin", "64bit"})));
    test::schreibe(verbinde({anderswo, "bin", "64bit", "obs64.exe"}), "MZ");
    EXPECT_EQ(standardProgramm(), anderswo);
    fs::remove_all(pfad(anderswo));
  }
}
#endif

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
