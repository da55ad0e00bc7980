#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>

#include "core/sprache.h"
#include "platform/datei.h"
#include "platform/pfad.h"
#include "platform/zufall.h"
#include "settings/sicherung.h"
#include "tests/support/dateien.h"
#include "tests/support/schutz.h"

namespace vantiro {
namespace {

namespace fs = std::filesystem;
using test::lies;
using test::schreibe;

struct MitDatenOrdner : ::testing::Test {
  test::TempOrdner d;
  std::string daten = d / "Daten für OBS";
  test::UmgebungsWert schutzDaten{"VANTIRODOCKS_DATEN", daten};
  std::vector<std::string> namen() {
    std::vector<std::string> n;
    auto liste = listeOrdner(sicherungsOrdner());
    for (const auto& e : liste.value()) n.push_back(e.name);
    std::sort(n.begin(), n.end());
    return n;
  }
};

TEST_F(MitDatenOrdner, BackupIsAVerifiedCopyWithATimeStamp) {
  EXPECT_EQ(datenOrdner(), daten);
  EXPECT_EQ(pfad(sicherungsOrdner()), pfad(daten) / "Sicherungen");
  std::string datei = d / "user.ini";
  schreibe(datei, "\xEF\xBB\xBF[BasicWindow]\r\nA=ü\r\n");
  auto s = SichereDatei(datei);
  ASSERT_TRUE(s) << s.error().text;
  EXPECT_EQ(pfad(*s).parent_path(), pfad(sicherungsOrdner()));
  EXPECT_TRUE(std::regex_match(utf8(pfad(*s).filename()),
                               std::regex(R"(user-\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}\.\d{3}\.ini)")))
      << *s;
  EXPECT_EQ(lies(*s), lies(datei));
  ASSERT_TRUE(StelleWiederHer(*s, d / "wieder.ini"));
  EXPECT_EQ(lies(d / "wieder.ini"), lies(datei));
  EXPECT_FALSE(StelleWiederHer(d / "fehlt.ini", datei));
}

TEST_F(MitDatenOrdner, NamesKeepStemsThatDoNotEndInLowerCaseIni) {
  const std::pair<std::string, std::string> faelle[] = {
      {"global.ini", "global-"}, {"user.INI", "user.INI-"}, {"einstellungen", "einstellungen-"}, {"a.ini.ini", "a.ini-"}};
  for (const auto& [name, anfang] : faelle) {
    schreibe(d / name, "x");
    auto s = SichereDatei(d / name);
    ASSERT_TRUE(s);
    std::string n = utf8(pfad(*s).filename());
    EXPECT_TRUE(n.starts_with(anfang) && n.ends_with(".ini") && n.size() == anfang.size() + 27) << n;
  }
}

TEST_F(MitDatenOrdner, ThirtyBackupsAreKept) {
  fs::create_directories(pfad(sicherungsOrdner()) / "plugin-2025-01-01");
  schreibe(utf8(pfad(sicherungsOrdner()) / "notiz.txt"), "bleibt");
  for (int i = 10; i < 40; ++i) schreibe(utf8(pfad(sicherungsOrdner()) / ("user-2024-01-01_00-00-" + std::to_string(i) + ".000.ini")), "alt");
  schreibe(d / "user.ini", "neu");
  auto s = SichereDatei(d / "user.ini");
  ASSERT_TRUE(s);
  auto n = namen();
  EXPECT_EQ(std::count_if(n.begin(), n.end(), [](const std::string& x) { return x.ends_with(".ini"); }), 30);
  EXPECT_EQ(std::find(n.begin(), n.end(), "user-2024-01-01_00-00-10.000.ini"), n.end()) << "the first name goes";
  EXPECT_NE(std::find(n.begin(), n.end(), "user-2024-01-01_00-00-11.000.ini"), n.end());
  EXPECT_NE(std::find(n.begin(), n.end(), "notiz.txt"), n.end());
  EXPECT_NE(std::find(n.begin(), n.end(), "plugin-2025-01-01"), n.end());
}

TEST_F(MitDatenOrdner, TheBackupJustMadeIsNeverThinnedOut) {
  // global-… sorts before user-…: thinning by name alone would delete the
  // backup of global.ini right after making it. Backups of another file's
  // stem do not count at all.
  fs::create_directories(pfad(sicherungsOrdner()));
  for (int i = 10; i < 40; ++i) schreibe(utf8(pfad(sicherungsOrdner()) / ("user-2024-01-01_00-00-" + std::to_string(i) + ".000.ini")), "alt");
  schreibe(d / "global.ini", "[BasicWindow]\n");
  auto s = SichereDatei(d / "global.ini");
  ASSERT_TRUE(s);
  EXPECT_EQ(lies(*s), "[BasicWindow]\n");
  EXPECT_EQ(namen().size(), 31u);
  EXPECT_EQ(namen().back(), "user-2024-01-01_00-00-39.000.ini");
  EXPECT_EQ(namen().front(), utf8(pfad(*s).filename()));
}

// The backup of a settings file as it was before the program first changed
// it outlives every later one, however many (from this OBS or another's file
// of the same name, under a clock that stood ahead), until the program is
// removed from that OBS; two backups within one tick both stay.
TEST_F(MitDatenOrdner, TheOriginalIsKeptAndNoBackupOverwritesAnother) {
  fs::create_directories(pfad(d / "a"));
  fs::create_directories(pfad(d / "b"));
  schreibe(d / "a/user.ini", "das Original");
  auto original = SichereDatei(d / "a/user.ini");
  ASSERT_TRUE(original);
  // 30 backups of another OBS's user.ini, and 30 dated a year ahead.
  for (int i = 10; i < 40; ++i) {
    schreibe(utf8(pfad(sicherungsOrdner()) / ("user-2024-01-01_00-00-" + std::to_string(i) + ".000.ini")), "anderes OBS");
    schreibe(utf8(pfad(sicherungsOrdner()) / ("user-2099-01-01_00-00-" + std::to_string(i) + ".000.ini")), "Zukunft");
  }
  std::vector<std::string> gemacht;
  for (int n = 0; n < 5; ++n) {
    schreibe(d / "a/user.ini", "Stand " + std::to_string(n));
    auto s = SichereDatei(d / "a/user.ini");
    ASSERT_TRUE(s);
    gemacht.push_back(*s);
  }
  EXPECT_EQ(lies(*original), "das Original") << "kept through every thinning";
  std::sort(gemacht.begin(), gemacht.end());
  EXPECT_EQ(std::unique(gemacht.begin(), gemacht.end()), gemacht.end()) << "each backup has a name of its own";
  EXPECT_EQ(lies(gemacht.back()), "Stand 4");
  auto n = namen();
  EXPECT_EQ(std::count_if(n.begin(), n.end(), [](const std::string& x) { return x.starts_with("user-"); }), 31)
      << "30 besides the original";
  // A list of originals that cannot be read: nothing is thinned out.
  const std::string liste = utf8(pfad(datenOrdner()) / "erste-sicherungen.json");
  const std::string gelesen = lies(liste);
  schreibe(liste, "{kaputt");
  auto vorher = namen();
  schreibe(d / "b/user.ini", "anderswo");
  ASSERT_TRUE(SichereDatei(d / "b/user.ini"));
  EXPECT_EQ(namen().size(), vorher.size() + 1) << "none deleted";
  EXPECT_EQ(lies(liste), "{kaputt") << "and the list left as it is";
  schreibe(liste, gelesen);
  // Removed from that OBS: the original is thinned out like the others.
  GibErsteSicherungFrei(d / "a/user.ini");
  schreibe(d / "b/user.ini", "anderswo");
  ASSERT_TRUE(SichereDatei(d / "b/user.ini"));
  EXPECT_FALSE(existiert(*original));
}

// The temporary file of a backup being written (by another copy of the
// program, or killed) is no backup: thinning out neither counts nor deletes
// it, even where its name sorts first.
TEST_F(MitDatenOrdner, TemporaryFilesAreNeverTakenForBackups) {
  fs::create_directories(pfad(sicherungsOrdner()));
  for (int i = 10; i < 40; ++i) schreibe(utf8(pfad(sicherungsOrdner()) / ("user-2024-01-01_00-00-" + std::to_string(i) + ".000.ini")), "alt");
  const std::string jung = utf8(pfad(sicherungsOrdner()) / "user-2024-01-01_00-00-00.000.ini.0123456789abcdef.vantiro.tmp");
  schreibe(jung, "[BasicWindow]\nExtraBrow");
  schreibe(d / "user.ini", "neu");
  auto s = SichereDatei(d / "user.ini");
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->ends_with(".ini")) << *s;
  auto n = namen();
  EXPECT_EQ(std::count_if(n.begin(), n.end(), [](const std::string& x) { return x.ends_with(".ini"); }), 30);
  EXPECT_EQ(std::find(n.begin(), n.end(), "user-2024-01-01_00-00-10.000.ini"), n.end()) << "the oldest backup goes";
  EXPECT_EQ(lies(jung), "[BasicWindow]\nExtraBrow");
}

TEST_F(MitDatenOrdner, FailuresChangeNothing) {
  EXPECT_FALSE(SichereDatei(d / "fehlt.ini"));
  EXPECT_FALSE(existiert(sicherungsOrdner())) << "no folder without a backup";
  // The data folder lies below a file: the backup folder cannot be made.
  schreibe(d / "datei", "x");
  test::UmgebungsWert unterDatei("VANTIRODOCKS_DATEN", d / "datei/unten");
  schreibe(d / "user.ini", "x");
  EXPECT_FALSE(SichereDatei(d / "user.ini"));
  EXPECT_EQ(lies(d / "user.ini"), "x");
  raeumeSicherungen(d / "gibt-es-nicht", 30);  // nothing to list: nothing happens
}

#ifndef _WIN32
// The program killed while it writes a backup (SIGKILL at random moments of
// a 4 MB copy): every file with a backup's name is a whole copy. The kills go
// on until some have cut a copy half-way (its temporary file is left).
TEST_F(MitDatenOrdner, AKilledBackupLeavesNoTornBackup) {
  std::string gross(4 * 1024 * 1024, 'x');
  schreibe(d / "user.ini", gross);
  ASSERT_TRUE(SichereDatei(d / "user.ini")) << "the folder exists before the kills";
  unsigned char zufall[400];
  zufallsBytes(zufall, sizeof zufall);
  int ganz = 0, halb = 0, kills = 0;
  for (unsigned char z : zufall) {
    if (kills >= 40 && halb >= 3) break;
    ++kills;
    pid_t kind = fork();
    if (kind == 0) _exit(SichereDatei(d / "user.ini") ? 0 : 1);
    usleep(static_cast<useconds_t>(z) * 40);  // 0 to 10 ms
    kill(kind, SIGKILL);
    int status = 0;
    waitpid(kind, &status, 0);
    ganz += WIFEXITED(status);
    // A copy cut half-way: counted once, then out of the way.
    if (auto l = listeOrdner(sicherungsOrdner()))
      for (const auto& e : *l)
        if (e.name.ends_with(".vantiro.tmp")) {
          ++halb;
          fs::remove(pfad(verbinde({sicherungsOrdner(), e.name})));
        }
  }
  auto liste = listeOrdner(sicherungsOrdner());
  ASSERT_TRUE(liste);
  for (const auto& e : *liste)
    if (e.name.ends_with(".ini")) EXPECT_EQ(lies(verbinde({sicherungsOrdner(), e.name})).size(), gross.size()) << e.name;
  std::printf("of %d kills, %d cut a copy half-way and %d came after the backup was done\n", kills, halb, ganz);
  EXPECT_GE(halb, 3) << "too few kills landed inside a copy to show anything";
}
#endif

// The home folder comes from HOME here; on Windows it is the profile folder.
TEST(Datenordner, OneDriveDocumentsWhenTheHomeHasNone) {
#ifdef _WIN32
  GTEST_SKIP() << "the profile folder cannot be moved by a test there";
#endif
  test::TempOrdner home;
  test::UmgebungsWert heim("HOME", home.pfad);
  fs::create_directories(pfad(home / "OneDrive/Dokumente"));
  EXPECT_EQ(datenOrdner(), home / "OneDrive/Dokumente/Vantiro für OBS");
  fs::create_directories(pfad(home / "OneDrive/Documents"));
  EXPECT_EQ(datenOrdner(), home / "OneDrive/Documents/Vantiro für OBS");
  fs::create_directories(pfad(home / "Documents"));
  EXPECT_EQ(datenOrdner(), home / "Documents/Vantiro für OBS");
  fs::remove_all(pfad(home / "Documents"));
  fs::remove_all(pfad(home / "OneDrive"));
  EXPECT_EQ(datenOrdner(), home / "Documents/Vantiro für OBS");
}

#ifdef _WIN32
// A Documents folder moved elsewhere (by the user, a company policy or
// OneDrive) is found where the system says it is.
TEST(Datenordner, AMovedDocumentsFolderIsFollowed) {
  test::TempOrdner d;
  std::string dokumente = d / "OneDrive - Schule/Dokumente";
  fs::create_directories(pfad(dokumente));
  test::UmgebungsWert ohne("VANTIRODOCKS_DATEN", nullptr);
  const wchar_t schluessel[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  wchar_t alt[1024] = {};
  DWORD laenge = sizeof alt;
  bool hatteWert = RegGetValueW(HKEY_CURRENT_USER, schluessel, L"Personal", RRF_RT_ANY | RRF_NOEXPAND, nullptr, alt,
                                &laenge) == ERROR_SUCCESS;
  std::wstring neu = pfad(dokumente).wstring();
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, schluessel, L"Personal", REG_EXPAND_SZ, neu.c_str(),
                            static_cast<DWORD>((neu.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  std::string ordner = datenOrdner();
  if (hatteWert)
    RegSetKeyValueW(HKEY_CURRENT_USER, schluessel, L"Personal", REG_EXPAND_SZ, alt, laenge);
  else
    RegDeleteKeyValueW(HKEY_CURRENT_USER, schluessel, L"Personal");
  EXPECT_EQ(ordner, dokumente + "\\Vantiro für OBS");
}
#endif

// The default folder's name keeps its "ü" (a narrow text appended to a path
// would be read in the ANSI code page on Windows).
TEST(Datenordner, DefaultNameIsUtf8) {
  test::UmgebungsWert ohne("VANTIRODOCKS_DATEN", nullptr);
  std::string ordner = datenOrdner();
  EXPECT_TRUE(ordner.ends_with(std::string(1, trenner) + "Vantiro für OBS")) << ordner;
  EXPECT_EQ(sicherungsOrdner(), verbinde({ordner, "Sicherungen"}));
}

}  // namespace
}  // namespace vantiro
