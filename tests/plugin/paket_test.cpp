/*
 * Tests planning, installing, replacing and removing a plugin that arrives as a ZIP held in
 * memory. Most tests build archives, run them against a portable and/or an installed OBS layout
 * inside one temporary folder, then compare return values with the files left on disk. The
 * plugin's JSON file list ties the steps together: an installation writes it, and version checks,
 * the unfinished mark and removal depend on it. Backups go to a separate folder, and several tests
 * check that they are complete before anything is deleted. Faults are produced with altered
 * archives, obstacles on disk, a throwing hook, killed child processes and, on Windows, held or
 * read-only files.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#ifdef _WIN32
#include <windows.h>

#include "tests/support/halter.h"
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "core/json.h"
#include "core/text.h"
#include "platform/datei.h"
#include "platform/ordner.h"
#include "platform/pfad.h"
#include "plugin/kopplung.h"
#include "plugin/orte.h"
#include "plugin/paket.h"
#include "tests/support/dateien.h"
#include "platform/zufall.h"
#include "tests/support/schutz.h"
#include "tests/support/zip.h"

namespace vantiro {
namespace {

namespace fs = std::filesystem;
using test::Mitglied;

// The path is matched exactly, letter case included: an archive with "Vantiro.DLL" in its place is
// refused as "zip-ohne-dll".
constexpr const char* dll = "vantiro/bin/64bit/vantiro.dll";

// Every file below the folder, as paths relative to it with "/".
std::vector<std::string> alleDateien(const std::string& ordner) {
  // A missing folder and one holding only empty folders both give an empty result, so tests that
  // care about the folder itself also ask existiert.
  std::vector<std::string> aus;
  std::error_code ec;
  if (!fs::exists(pfad(ordner), ec)) return aus;
  // With the error_code overloads a failed step ends the walk instead of throwing.
  for (auto it = fs::recursive_directory_iterator(pfad(ordner), ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    if (!it->is_directory()) aus.push_back(utf8(fs::relative(it->path(), pfad(ordner)).generic_u8string()));
  // Directory order is unspecified; sorting lets callers compare against a fixed list.
  std::sort(aus.begin(), aus.end());
  return aus;
}

// Whether the plugin's file list carries the mark of an installation that never finished.
bool unfertig(const Installation& i) {
  // If no list can be read the answer is false, so "not unfinished" does not mean that a plugin is
  // installed.
  auto liste = LesePluginDateien(i);
  return liste && liste->unfertig;
}

// Both layouts live below the temporary folder d. It has to stay the first member: the others are
// initialised from it in declaration order, and it is destroyed after them.
struct Paket : ::testing::Test {
  test::TempOrdner d;
  test::UmgebungsWert daten{"VANTIRODOCKS_DATEN", d / "Daten"};
  // The lambda reads d through this on each call, so it may only be called while the fixture is
  // alive.
  test::SlotWert<decltype(programDataFolder)> pd{programDataFolder, [this] { return d / "ProgramData für Tests"; }};
  // Portable keeps the settings folder inside the program folder, while normal has the two side by
  // side. Spaces and the umlaut in the names take non-ASCII paths through every file step.
  Installation portabel{.Art = InstallationsArt::portable, .Programm = d / "OBS für Tests", .Ordner = d / "OBS für Tests/config/obs-studio"};
  Installation normal{.Art = InstallationsArt::normal, .Programm = d / "Programme/obs-studio", .Ordner = d / "AppData/obs-studio"};
  std::string sicherungen() { return verbinde({d / "Daten", "Sicherungen"}); }
};

TEST_F(Paket, HostilePackagesAreRefusedWithTheirReason) {
  // The fixture is looked up beside the test executable, not in the working directory. An empty
  // string would be refused as "zip", like the "empty body" case, and would hide the reason this
  // archive is meant to show.
  const std::string symlinkZip = test::lies(verbinde({elternOrdner(*eigenesProgramm()), "fixtures", "plugin", "symlink.zip"}));
  ASSERT_FALSE(symlinkZip.empty());
  std::string dllInhalt = "MZ";
  // The bytes are a std::string and not a C string because ZIP data contains zero bytes.
  struct Fall {
    const char* was;
    std::string bytes;
    const char* grund;
  };
  // A bad path outranks a missing DLL: an archive with only README.txt gives "zip-pfad", one with
  // only vantiro/data/a.txt gives "zip-ohne-dll". The third field of a member is its Unix mode in
  // octal, where 0120777 marks a symlink and 010644 a fifo. Two dots are refused even inside a
  // name such as a..b.txt, where they climb nowhere.
  const Fall faelle[] = {
      {"parent folder", test::zipAus({{dll, "MZ"}, {"vantiro/data/../../../evil.txt", "x"}}), "zip-pfad"},
      {"dots in a name", test::zipAus({{dll, "MZ"}, {"vantiro/data/a..b.txt", "x"}}), "zip-pfad"},
      {"absolute", test::zipAus({{dll, "MZ"}, {"/vantiro/data/x.txt", "x"}}), "zip-pfad"},
      {"drive letter", test::zipAus({{dll, "MZ"}, {"C:/Windows/x.dll", "x"}}), "zip-pfad"},
      {"backslashes", test::zipAus({{dll, "MZ"}, {"vantiro\\data\\x.txt", "x"}}), "zip-pfad"},
      {"symlink (libzip)", test::zipAus({{dll, "MZ"}, {"vantiro/data/link", "/etc/passwd", 0120777}}), "zip-pfad"},
      {"symlink (zip -y)", symlinkZip, "zip-pfad"},
      {"fifo", test::zipAus({{dll, "MZ"}, {"vantiro/data/fifo", "", 010644}}), "zip-pfad"},
      {"sub-folder under bin/64bit", test::zipAus({{dll, "MZ"}, {"vantiro/bin/64bit/sub/x.dll", "x"}}), "zip-pfad"},
      {"file list at the top of data", test::zipAus({{dll, "MZ"}, {"vantiro/data/einrichter.json", "{}"}}), "zip-pfad"},
      {"data folder itself", test::zipAus({{dll, "MZ"}, {"vantiro/data/.", "x"}}), "zip-pfad"},
      {"outside the plugin", test::zipAus({{dll, "MZ"}, {"README.txt", "x"}}), "zip-pfad"},
      {"bad member before a missing DLL", test::zipAus({{"README.txt", "x"}}), "zip-pfad"},
      {"no DLL", test::zipAus({{"vantiro/data/a.txt", "x"}}), "zip-ohne-dll"},
      {"wrongly cased DLL", test::zipAus({{"vantiro/bin/64bit/Vantiro.DLL", "MZ"}}), "zip-ohne-dll"},
      {"empty archive", test::zipAus({}), "zip-ohne-dll"},
      {"no ZIP", "PK\x03\x04 but nothing after it", "zip"},
      {"empty body", "", "zip"},
  };
  for (const auto& f : faelle) {
    // The reason must not depend on the layout, and planning and installing must agree on it.
    for (const Installation& i : {portabel, normal}) {
      auto plan = plane(f.bytes, i);
      ASSERT_FALSE(plan) << f.was;
      EXPECT_EQ(plan.error().text, f.grund) << f.was;
      auto lauf = InstallierePlugin(f.bytes, "1.0.0", i);
      ASSERT_TRUE(lauf.fehler) << f.was;
      EXPECT_EQ(lauf.fehler->text, f.grund) << f.was;
    }
    EXPECT_EQ(alleDateien(d.pfad), std::vector<std::string>{}) << f.was << ": nothing may be written";
  }
  // Accepted: nested data, an einrichter.json further down, folder entries.
  auto plan = plane(test::zipAus({{"vantiro/", ""}, {dll, "MZ"}, {"vantiro/data/x/einrichter.json", "{}"},
                                  {"vantiro/data/locale/de-DE.ini", "x"}}),
                    portabel);
  ASSERT_TRUE(plan) << plan.error().text;
  // Four members give three files: the folder entry "vantiro/" yields none, and index 2 is the
  // archive's last member.
  ASSERT_EQ(plan->dateien.size(), 3u);
  EXPECT_EQ(plan->dateien[2].ziel, verbinde({portabel.Programm, "data", "obs-plugins", "vantiro", "locale", "de-DE.ini"}));
}

// Declared sizes add up; real data, so that the headers are the archiver's own.
TEST_F(Paket, DeclaredSizesUpTo100MiB) {
  // The limit counts unpacked bytes of all members together: 52428800 for a, 52428798 for b and 2
  // for "MZ" make exactly 104857600. One more byte in b gives 104857601 and is refused.
  constexpr size_t mib100 = 100 * 1024 * 1024;
  std::string a(mib100 / 2, '\0');
  std::string b(mib100 / 2 - 2, '\0');
  // The last field asks for compression; the zeros shrink to very little, so it is the declared
  // size and not the archive's length that reaches the limit.
  auto genau = test::zipAus({{dll, "MZ"}, {"vantiro/data/a", a, 0100644, true}, {"vantiro/data/b", b, 0100644, true}});
  EXPECT_TRUE(plane(genau, portabel)) << "exactly 100 MiB";
  b.push_back('\0');
  auto zuViel = test::zipAus({{dll, "MZ"}, {"vantiro/data/a", a, 0100644, true}, {"vantiro/data/b", b, 0100644, true}});
  auto plan = plane(zuViel, portabel);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().text, "zip-groesse");
}

// A member whose data does not match the archive's own record fails while
// it is read; what the run had written by then is gone again.
TEST_F(Paket, BrokenMemberLeavesNoHalfPlugin) {
  const std::string inhalt(4000, 'v');
  // The text file comes before the DLL, so something is already on disk when reading the DLL
  // fails.
  auto mitVorlauf = [&](bool gepackt) {
    return test::zipAus({{"vantiro/data/erst.txt", "zuerst geschrieben"}, {dll, inhalt, 0100644, gepackt}});
  };
  // Stored without compression, the 4000 letters appear literally in the archive and can be found
  // and altered there.
  std::string crc = mitVorlauf(false);
  crc[crc.find(inhalt) + 100] = 'w';  // the stored data no longer has its CRC
  std::string laenger = mitVorlauf(true);
  // The DLL's declared size, in its local header and the central directory,
  // says less than its deflated data holds.
  size_t lokal = laenger.find("PK\x03\x04", laenger.find("PK\x03\x04") + 1);
  // The search starts one byte after the first signature and so finds the second one, which
  // belongs to the DLL, the second member.
  size_t zentral = laenger.find("PK\x01\x02", laenger.find("PK\x01\x02") + 1);
  // The unpacked size is a 32-bit field at offset 22 of a local header and 24 of a central one.
  // Both get 1000, so the headers agree with each other and only unpacking reveals the 4000 bytes.
  test::setzeU32(laenger, lokal + 22, 1000);
  test::setzeU32(laenger, zentral + 24, 1000);
  for (const auto& [was, bytes] : {std::pair{"crc", crc}, std::pair{"longer than declared", laenger}}) {
    ASSERT_TRUE(plane(bytes, portabel)) << was << ": the headers alone are fine";
    auto lauf = InstallierePlugin(bytes, "1.0.0", portabel);
    ASSERT_TRUE(lauf.fehler) << was;
    EXPECT_EQ(lauf.fehler->text, "zip") << was;
    EXPECT_EQ(alleDateien(d.pfad), std::vector<std::string>{}) << was;
    EXPECT_FALSE(existiert(pluginZiele(portabel).daten)) << was << ": the empty plugin folder is cleared";
    // Clearing up ends below the program folder, which has to survive a failed installation.
    EXPECT_TRUE(existiert(portabel.Programm)) << was;
  }
}

TEST_F(Paket, InstallsThenReplacesWithABackupOfTheOldRelease) {
  for (const Installation& i : {portabel, normal}) {
    auto z = pluginZiele(i);
    auto erst = InstallierePlugin(test::zipAus({{dll, "MZ-1"}, {"vantiro/data/alt.txt", "nur in 1.0"}}), "1.0.0", i);
    ASSERT_FALSE(erst.fehler) << erst.fehler->text;
    EXPECT_EQ(erst.sicherung, "") << "nothing was there to remove";
    EXPECT_EQ(PluginVorhanden(i), "1.0.0");
    // Every file, and the checksum of each as written.
    EXPECT_EQ(test::lies(pluginListe(i)), "{\n  \"version\": \"1.0.0\",\n  \"dateien\": [\n    " +
                                              jsonString(verbinde({z.binaer, "vantiro.dll"})) + ",\n    " +
                                              jsonString(verbinde({z.daten, "alt.txt"})) + "\n  ],\n  \"pruefsummen\": [\n    " +
                                              jsonString(sha256Hex("MZ-1")) + ",\n    " + jsonString(sha256Hex("nur in 1.0")) +
                                              "\n  ]\n}");

    auto zweit = InstallierePlugin(test::pluginZip("MZ-2"), "2.0.0", i);
    ASSERT_FALSE(zweit.fehler) << zweit.fehler->text;
    EXPECT_EQ(PluginVorhanden(i), "2.0.0");
    EXPECT_EQ(test::lies(verbinde({z.binaer, "vantiro.dll"})), "MZ-2");
    EXPECT_EQ(test::lies(verbinde({z.daten, "locale", "de-DE.ini"})), "Titel=Aktivität\n");
    EXPECT_FALSE(existiert(verbinde({z.daten, "alt.txt"}))) << "a file the new release lacks goes";
    // Each replacement gets its own folder directly below the backup folder, and the result
    // returns its path.
    EXPECT_EQ(elternOrdner(zweit.sicherung), sicherungen());
    // Backup names are a running number plus the bare file name, so files of the same name from
    // different folders cannot collide. The list itself comes last.
    EXPECT_EQ(alleDateien(zweit.sicherung), (std::vector<std::string>{"0-vantiro.dll", "1-alt.txt", "2-einrichter.json"}));
    EXPECT_EQ(test::lies(verbinde({zweit.sicherung, "0-vantiro.dll"})), "MZ-1");
  }
}

// A step that fails part-way: the old plugin is whole in the backup folder,
// nothing of the new one stays, and the error names the step and the path.
TEST_F(Paket, FailingFileStepsKeepTheOldPluginInTheBackup) {
  auto z = pluginZiele(portabel);
  struct Fall {
    const char* was;
    std::function<void()> stoere;
    std::string pfad;
  };
  // Both obstacles sit under "locale", which the 1.0.0 package lacks and the 2.0.0 package writes
  // to. The old plugin's list does not name them, so removing it leaves them in the way.
  const Fall faelle[] = {
      {"a folder where a file goes", [&] {
         fs::create_directories(pfad(verbinde({z.daten, "locale", "en-US.ini"})));
         test::schreibe(verbinde({z.daten, "locale", "en-US.ini", "x"}), "x");
       },
       verbinde({z.daten, "locale", "en-US.ini"})},
      {"a file where a folder goes", [&] { test::schreibe(verbinde({z.daten, "locale"}), "kein Ordner"); },
       verbinde({z.daten, "locale"})},
  };
  for (const auto& f : faelle) {
    ASSERT_FALSE(InstallierePlugin(test::zipAus({{dll, "MZ-1"}, {"vantiro/data/alt.txt", "1"}}), "1.0.0", portabel).fehler);
    // The obstacle is set up only after the old release is in place, so that the failure falls
    // into the second installation.
    f.stoere();
    auto lauf = InstallierePlugin(test::pluginZip("MZ-2"), "2.0.0", portabel);
    ASSERT_TRUE(lauf.fehler) << f.was;
    EXPECT_NE(lauf.fehler->text.find(f.pfad), std::string::npos) << f.was << ": " << lauf.fehler->text;
    EXPECT_EQ(test::lies(verbinde({lauf.sicherung, "0-vantiro.dll"})), "MZ-1") << f.was;
    EXPECT_EQ(test::lies(verbinde({lauf.sicherung, "1-alt.txt"})), "1") << f.was;
    // The old plugin is not put back after the failure: no version is found, and the backup named
    // in the result is where it remains.
    EXPECT_EQ(PluginVorhanden(portabel), "") << f.was;
    EXPECT_FALSE(existiert(verbinde({z.daten, "locale", "de-DE.ini"}))) << f.was << ": written before the failure";
    EXPECT_FALSE(existiert(verbinde({z.binaer, "vantiro.dll"}))) << f.was;
    // Both folders are emptied because the obstacle is still there and would break the next case's
    // first installation.
    fs::remove_all(pfad(z.binaer));
    fs::remove_all(pfad(z.daten));
  }
}

// The program killed part-way through an installation, after N of its files
// (here: stopped as a crash stops it, without any clean-up): the next start
// sees an unfinished plugin, and a removal takes every file of the package,
// also a helper DLL in a portable OBS's shared plugin folder, and nothing else.
TEST_F(Paket, AnInterruptedInstallationIsTakenAwayWhole) {
  const std::string paket = test::zipAus({{dll, "MZ"},
                                          {"vantiro/bin/64bit/vantiro-hilfe.dll", "MZ-hilfe"},
                                          {"vantiro/data/a.txt", "a"},
                                          {"vantiro/data/locale/de-DE.ini", "Titel=x\n"}});
  const std::string altesPaket = test::zipAus({{dll, "MZ-alt"}});
  // It does not derive from std::exception, so a handler for ordinary errors would not catch it
  // and it leaves InstallierePlugin as intended.
  struct Absturz {};
  for (const Installation& i : {portabel, normal}) {
    auto z = pluginZiele(i);
    // The package has four files, and n takes 0 to 3, so the stop is tried at four different
    // points.
    for (size_t n = 0; n < 4; ++n) {
      SCOPED_TRACE(i.Programm + " after " + std::to_string(n) + " files");
      std::string fremd = verbinde({z.binaer, "obs-fremd.dll"});
      fs::create_directories(pfad(z.binaer));
      test::schreibe(fremd, "ein anderes Plugin");
      // An older release goes in first, so that the interrupted run has already moved a plugin to
      // a backup when it stops.
      ASSERT_FALSE(InstallierePlugin(altesPaket, "0.9.0", i).fehler);
      {
        // The hook is replaced only within these braces; the removal and the later installations
        // must run without it.
        test::SlotWert<decltype(nachPluginDatei)> halt{nachPluginDatei, [n](size_t k) {
          if (k == n) throw Absturz{};
        }};
        EXPECT_THROW(InstallierePlugin(paket, "1.0.0", i), Absturz);
      }
      // The new version is found even at the earliest stop, so the list, with its mark, must be on
      // disk before the package is complete. That is how a removal knows of files the run may or
      // may not have written.
      EXPECT_EQ(PluginVorhanden(i), "1.0.0") << "seen at the next start";
      EXPECT_TRUE(unfertig(i));
      auto lauf = EntfernePlugin(true, i);
      ASSERT_FALSE(lauf.fehler) << lauf.fehler->text;
      // The plugin the cut-off installation replaced: where its backup lies.
      EXPECT_EQ(test::lies(verbinde({lauf.altesPlugin, "0-vantiro.dll"})), "MZ-alt") << lauf.altesPlugin;
      // Two backups exist now: the one the interrupted installation made of 0.9.0, and the one
      // this removal made of the partial 1.0.0.
      EXPECT_NE(lauf.altesPlugin, lauf.sicherung);
      EXPECT_EQ(alleDateien(z.binaer), std::vector<std::string>{"obs-fremd.dll"});
      EXPECT_EQ(alleDateien(z.daten), std::vector<std::string>{});
      EXPECT_EQ(PluginVorhanden(i), "");
      fs::remove(pfad(fremd));
    }
    // Finished, the list has no mark, and a removal names no cut-off one.
    ASSERT_FALSE(InstallierePlugin(paket, "1.0.0", i).fehler);
    EXPECT_FALSE(unfertig(i));
    // The key must be absent from a finished list, not merely false.
    EXPECT_EQ(test::lies(pluginListe(i)).find("unfertig"), std::string::npos);
    auto lauf = EntfernePlugin(true, i);
    ASSERT_FALSE(lauf.fehler);
    EXPECT_EQ(lauf.altesPlugin, "");
  }
}

#ifndef _WIN32
// The same with real kills: SIGKILL at random moments of an installation of
// 200 files; afterwards a removal leaves none of them. The kills go on until
// some have left an unfinished installation.
TEST_F(Paket, KilledInstallationsLeaveNothingARemovalMisses) {
  std::vector<test::Mitglied> mitglieder{{dll, "MZ"}};
  for (int n = 0; n < 200; ++n) mitglieder.push_back({"vantiro/data/teil/" + std::to_string(n) + ".txt", std::string(2000, 'x')});
  const std::string paket = test::zipAus(mitglieder);
  // One random byte per round sets the delay, so there are at most 300 rounds. The loop ends
  // earlier once 30 kills have been made and at least 3 of them left an unfinished installation.
  unsigned char zufall[300];
  zufallsBytes(zufall, sizeof zufall);
  int mittendrin = 0, fertig = 0, kills = 0;
  for (unsigned char z : zufall) {
    if (kills >= 30 && mittendrin >= 3) break;
    ++kills;
    pid_t kind = fork();
    // The child works on the parent's temporary folder. _exit skips destructors and exit handlers,
    // so the child neither tears down the fixture nor goes on running tests.
    if (kind == 0) _exit(InstallierePlugin(paket, "1.0.0", portabel).fehler ? 1 : 0);
    usleep(static_cast<useconds_t>(z) * 400);  // 0 to 100 ms
    kill(kind, SIGKILL);
    int status = 0;
    // Waiting ensures the child is gone before the parent looks at the files, and it also reaps
    // the process.
    waitpid(kind, &status, 0);
    // A child that ended by itself before the signal counts here; one ended by SIGKILL does not.
    fertig += WIFEXITED(status);
    // This must be read before the removal, which takes the list away. A kill before the list was
    // written counts in neither total, yet the removal must still succeed.
    mittendrin += unfertig(portabel);
    ASSERT_FALSE(EntfernePlugin(true, portabel).fehler);
    EXPECT_EQ(alleDateien(pluginZiele(portabel).daten), std::vector<std::string>{});
    EXPECT_FALSE(existiert(verbinde({pluginZiele(portabel).binaer, "vantiro.dll"})));
  }
  std::printf("of %d kills, %d left an unfinished installation and %d came after it had finished; every removal "
              "took all of it\n",
              kills, mittendrin, fertig);
  EXPECT_GE(mittendrin, 3) << "too few kills landed inside an installation to show anything";
}
#endif

TEST_F(Paket, RemovalTakesOnlyWhatItInstalled) {
  auto z = pluginZiele(portabel);
  ASSERT_FALSE(InstallierePlugin(test::zipAus({{dll, "MZ"}, {"vantiro/data/a.txt", "a"}}), "1.0.0", portabel).fehler);
  // Another plugin's DLL in OBS's shared folder, a foreign file the list
  // names, and a listed file that is already gone.
  test::schreibe(verbinde({z.binaer, "obs-browser.dll"}), "fremd");
  std::string fremd = d / "Windows/win.ini";
  fs::create_directories(pfad(d / "Windows"));
  test::schreibe(fremd, "[fonts]");
  std::string liste = test::lies(pluginListe(portabel));
  // The first "[" opens the file array. The checksums are left alone, so the list now has three
  // more paths than sums, and the removal must still take the real files. The last added path
  // begins in the plugin's folder but climbs out of it with "..".
  liste.insert(liste.find("[") + 1, "\n    " + jsonString(fremd) + ",\n    " + jsonString(verbinde({z.daten, "weg.txt"})) +
                                       ",\n    " + jsonString(verbinde({z.binaer, "..", "..", "Windows", "win.ini"})) + ",");
  test::schreibe(pluginListe(portabel), liste);
  ASSERT_TRUE(SchreibeKopplung("kanal", {{"feed", "Feed", "https://x/dock/feed"}}, portabel));
  // A second file beside the pairing file: with true as its first argument, the removal backs up
  // and deletes both.
  test::schreibe(verbinde({elternOrdner(kopplungsDatei(portabel)), "zustand.json"}), "{}");

  auto lauf = EntfernePlugin(true, portabel);
  ASSERT_FALSE(lauf.fehler) << lauf.fehler->text;
  // Numbers go only to files that were really copied, so the foreign and the vanished entries
  // leave no gaps.
  EXPECT_EQ(alleDateien(lauf.sicherung), (std::vector<std::string>{"0-vantiro.dll", "1-a.txt", "2-einrichter.json",
                                                                   "3-config.json", "4-zustand.json"}));
  EXPECT_EQ(test::lies(fremd), "[fonts]");
  EXPECT_EQ(test::lies(verbinde({z.binaer, "obs-browser.dll"})), "fremd");
  EXPECT_TRUE(fs::is_directory(pfad(z.binaer))) << "a portable OBS keeps obs-plugins/64bit";
  EXPECT_FALSE(existiert(z.daten));
  EXPECT_FALSE(existiert(elternOrdner(kopplungsDatei(portabel))));
  EXPECT_EQ(EntfernePlugin(true, portabel).sicherung, "") << "nothing left: no new backup folder";

  // An installed OBS: the plugin's own folders go entirely.
  ASSERT_FALSE(InstallierePlugin(test::pluginZip(), "1.0.0", normal).fehler);
  ASSERT_FALSE(EntfernePlugin(true, normal).fehler);
  EXPECT_FALSE(existiert(verbinde({d / "ProgramData für Tests", "obs-studio", "plugins", "vantiro"})));
  // Removal stops at the shared "plugins" folder, where other plugins may live.
  EXPECT_TRUE(existiert(verbinde({d / "ProgramData für Tests", "obs-studio", "plugins"})));
}

TEST_F(Paket, RemovalWithoutAListTakesTheDllOnly) {
  auto z = pluginZiele(normal);
  EXPECT_EQ(EntfernePlugin(true, normal).sicherung, "");
  EXPECT_FALSE(existiert(sicherungen())) << "nothing to remove, nothing created";
  fs::create_directories(pfad(z.binaer));
  fs::create_directories(pfad(z.daten));
  test::schreibe(verbinde({z.binaer, "vantiro.dll"}), "MZ");
  test::schreibe(verbinde({z.daten, "sonst.txt"}), "bleibt");
  // The list exists but is not valid JSON. Without it only the DLL is known to belong to the
  // plugin, so neither sonst.txt nor the broken list reaches the backup.
  test::schreibe(pluginListe(normal), "{kaputt");
  auto lauf = EntfernePlugin(false, normal);
  ASSERT_FALSE(lauf.fehler);
  EXPECT_EQ(alleDateien(lauf.sicherung), std::vector<std::string>{"0-vantiro.dll"});
  EXPECT_EQ(test::lies(verbinde({z.daten, "sonst.txt"})), "bleibt");
}

// A backup that cannot be made stops the removal before anything is deleted.
TEST_F(Paket, NoDeleteWithoutACompleteBackup) {
  ASSERT_FALSE(InstallierePlugin(test::pluginZip(), "1.0.0", portabel).fehler);
  fs::create_directories(pfad(d / "Daten"));
  // A file at this path makes it impossible to create a backup folder below it.
  test::schreibe(sicherungen(), "a file where the backup folder goes");
  auto lauf = EntfernePlugin(true, portabel);
  ASSERT_TRUE(lauf.fehler);
  EXPECT_EQ(lauf.sicherung, "");
  EXPECT_EQ(PluginVorhanden(portabel), "1.0.0");
  // With the obstacle gone, the second half can fail only at copying a file.
  fs::remove(pfad(sicherungen()));
  // A listed path that is a folder cannot be copied: nothing is deleted.
  auto z = pluginZiele(portabel);
  std::string liste = test::lies(pluginListe(portabel));
  // The folder lies inside the plugin's own data folder, so it is not passed over as a foreign
  // path would be, and the copy is really tried.
  liste.insert(liste.find("[") + 1, "\n    " + jsonString(verbinde({z.daten, "locale"})) + ",");
  test::schreibe(pluginListe(portabel), liste);
  lauf = EntfernePlugin(true, portabel);
  ASSERT_TRUE(lauf.fehler);
  EXPECT_EQ(PluginVorhanden(portabel), "1.0.0");
  EXPECT_TRUE(existiert(verbinde({z.daten, "locale", "de-DE.ini"})));
}

#ifdef _WIN32
using test::Halter;

TEST_F(Paket, FileHeldOpenDuringRemovalIsBackedUpAndNamed) {
  auto z = pluginZiele(normal);
  ASSERT_FALSE(InstallierePlugin(test::pluginZip(), "1.0.0", normal).fehler);
  std::string gehalten = verbinde({z.daten, "locale", "de-DE.ini"});
  {
    // The file is held only within these braces; the second removal comes after them.
    Halter h(gehalten, d / "marker");
    auto lauf = EntfernePlugin(true, normal);
    ASSERT_TRUE(lauf.fehler);
    EXPECT_NE(lauf.fehler->text.find(gehalten), std::string::npos) << lauf.fehler->text;
    EXPECT_EQ(alleDateien(lauf.sicherung),
              (std::vector<std::string>{"0-vantiro.dll", "1-de-DE.ini", "2-en-US.ini", "3-einrichter.json"}))
        << "every file is in the backup before the first delete";
    EXPECT_TRUE(existiert(gehalten));
    // Because the list survives, a repeated removal still knows which files are left.
    EXPECT_TRUE(existiert(pluginListe(normal))) << "the files after the held one are not deleted";
  }
  EXPECT_FALSE(EntfernePlugin(true, normal).fehler) << "once OBS lets go, the rest goes";
  EXPECT_FALSE(existiert(gehalten));
}

TEST_F(Paket, ReadOnlyFilesStopRemovalAndInstall) {
  auto z = pluginZiele(portabel);
  // A read-only plugin file cannot be deleted: the removal says so, with the
  // backup made.
  ASSERT_FALSE(InstallierePlugin(test::pluginZip(), "1.0.0", portabel).fehler);
  std::string dllPfad = verbinde({z.binaer, "vantiro.dll"});
  // The attribute goes on the DLL, the first file of the list, so the deletion fails at its start
  // and the version is still found.
  SetFileAttributesW(pfad(dllPfad).c_str(), FILE_ATTRIBUTE_READONLY);
  auto lauf = EntfernePlugin(false, portabel);
  ASSERT_TRUE(lauf.fehler);
  EXPECT_NE(lauf.fehler->text.find(dllPfad), std::string::npos) << lauf.fehler->text;
  EXPECT_EQ(test::lies(verbinde({lauf.sicherung, "0-vantiro.dll"})), "MZ-vantiro");
  EXPECT_EQ(PluginVorhanden(portabel), "1.0.0");
  // The attribute has to be cleared, or the next removal would fail in the same way.
  SetFileAttributesW(pfad(dllPfad).c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_FALSE(EntfernePlugin(false, portabel).fehler);

  // A read-only file where the package wants to write: the install stops
  // and takes back what it wrote; the file stays as it was.
  std::string fremd = verbinde({z.daten, "locale", "en-US.ini"});
  fs::create_directories(pfad(elternOrdner(fremd)));
  test::schreibe(fremd, "schreibgeschützt");
  SetFileAttributesW(pfad(fremd).c_str(), FILE_ATTRIBUTE_READONLY);
  // Opening for writing tests whether the system enforces the attribute at all. If the open
  // succeeds, the test is skipped, since the installation would meet no fault.
  HANDLE probe = CreateFileW(pfad(fremd).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    SetFileAttributesW(pfad(fremd).c_str(), FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "this system lets the user write a read-only file (Wine run as root): the write fault cannot be made";
  }
  lauf = InstallierePlugin(test::pluginZip(), "1.0.0", portabel);
  ASSERT_TRUE(lauf.fehler);
  EXPECT_NE(lauf.fehler->text.find(fremd), std::string::npos) << lauf.fehler->text;
  // The file was there before the installation and is not part of what it wrote, so taking back
  // must leave it alone, while de-DE.ini and the DLL must be gone.
  EXPECT_EQ(test::lies(fremd), "schreibgeschützt");
  EXPECT_FALSE(existiert(verbinde({z.binaer, "vantiro.dll"})));
  EXPECT_FALSE(existiert(verbinde({z.daten, "locale", "de-DE.ini"})));
  // Made writable again so that the attribute does not hinder deleting the file afterwards.
  SetFileAttributesW(pfad(fremd).c_str(), FILE_ATTRIBUTE_NORMAL);
}
#endif

}  // namespace
}  // namespace vantiro
