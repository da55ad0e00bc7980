#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>

#include <filesystem>
#include <chrono>
#include <cstdio>
#include <future>
#include <fstream>
#include <thread>

#include "platform/datei.h"
#include "platform/ordner.h"
#include "platform/pfad.h"
#include "platform/prozess.h"
#include "platform/uisprache.h"
#include "platform/zufall.h"
#include "tests/support/dateien.h"
#include "tests/support/schutz.h"
#ifdef _WIN32
#include "platform/browser.h"
#include "platform/meldung.h"
#include "platform/wtext.h"
#include "tests/support/dialogfenster.h"
#include "tests/support/halter.h"
#endif

namespace vantiro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string echoProgramm() {
  auto selbst = eigenesProgramm();
  EXPECT_TRUE(selbst);
#ifdef _WIN32
  return utf8(pfad(*selbst).parent_path() / "kind-echo.exe");
#else
  return utf8(pfad(*selbst).parent_path() / "kind-echo");
#endif
}

TEST(Plattform, Utf8PathsRoundTrip) {
  fs::path basis = fs::temp_directory_path() / ("vantiro-pfad-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::string ordner = utf8(basis) + "/Vantiro für OBS";
  ASSERT_TRUE(fs::create_directories(pfad(ordner)));
  std::string datei = ordner + "/Einstellungen – ü€😀.ini";
  std::ofstream(pfad(datei), std::ios::binary) << "[BasicWindow]\n";
  ASSERT_TRUE(fs::exists(pfad(datei)));
  std::vector<std::string> namen;
  for (const auto& e : fs::directory_iterator(pfad(ordner))) namen.push_back(utf8(e.path().filename()));
  EXPECT_EQ(namen, std::vector<std::string>{"Einstellungen – ü€😀.ini"});
  EXPECT_EQ(utf8(pfad(datei).parent_path().filename()), "Vantiro für OBS");
  fs::remove_all(basis);
}

TEST(Plattform, ChildGetsArgumentsAndAddedVariablesUnchanged) {
  const std::vector<std::string> argumente = {
      "plain", "mit Leerzeichen", "an \"quote\"", "back\\slash\\", "trailing \\\\", "ü €", "\\\\server\\share\\\"", "",
  };
  auto r = laufe(Kind{.programm = echoProgramm(),
                      .argumente = argumente,
                      .umgebung = {{"VANTIRO_TEST", "C:\\Pfad für \"OBS\" & mehr"}}});
  ASSERT_TRUE(r) << r.error();
  std::string erwartet;
  for (const auto& a : argumente) erwartet += a + "\n";
  erwartet += "VANTIRO_TEST=C:\\Pfad für \"OBS\" & mehr\n";
  EXPECT_EQ(r->ausgabe, erwartet);
  EXPECT_EQ(r->code, 7);
}

TEST(Plattform, MissingProgramIsAnError) {
  Kind k{.programm = "vantiro-gibt-es-nicht-4711"};
  EXPECT_FALSE(laufe(k));
  EXPECT_FALSE(starte(k));
}

TEST(Plattform, RandomBytesDiffer) {
  unsigned char a[16] = {}, b[16] = {};
  zufallsBytes(a, sizeof a);
  zufallsBytes(b, sizeof b);
  EXPECT_NE(std::string(a, a + 16), std::string(b, b + 16));
}

TEST(Plattform, WindowsLanguageIdTable) {
  const std::pair<std::uint16_t, std::optional<Sprache>> faelle[] = {
      {0x0407, Sprache::de}, {0x0807, Sprache::de}, {0x0C07, Sprache::de}, {0x1007, Sprache::de},
      {0x1407, Sprache::de}, {0x0409, Sprache::en}, {0x040C, Sprache::en}, {0x0009, Sprache::en},
      {0x0410, Sprache::en}, {0x0000, std::nullopt},
  };
  for (const auto& [kennung, erwartet] : faelle) EXPECT_EQ(spracheAusKennung(kennung), erwartet) << kennung;
}

TEST(Plattform, NewestFileAndHead) {
  test::TempOrdner d;
  fs::create_directories(pfad(d / "ordner.txt"));
  test::schreibe(d / "alt.txt", "alt");
  test::schreibe(d / "NEU.TXT", "neu");
  test::schreibe(d / "neuer.log", "log");
  auto jetzt = fs::file_time_type::clock::now();
  fs::last_write_time(pfad(d / "alt.txt"), jetzt - std::chrono::hours(2));
  fs::last_write_time(pfad(d / "NEU.TXT"), jetzt - std::chrono::hours(1));
  fs::last_write_time(pfad(d / "neuer.log"), jetzt);
  EXPECT_EQ(neuesteDatei(d.pfad, ".txt"), verbinde({d.pfad, "NEU.TXT"}));
  EXPECT_EQ(neuesteDatei(d / "fehlt", ".txt"), "");
  EXPECT_EQ(kopf(d / "NEU.TXT", 2), "ne");
  EXPECT_EQ(kopf(d / "NEU.TXT", 4096), "neu");
  EXPECT_EQ(kopf("", 10), "");
  EXPECT_EQ(kopf(d / "fehlt", 10), "");
}

TEST(Plattform, FailedSafeWritesLeaveTheTargetAndNoTemporaryFile) {
  test::TempOrdner d;
  // The rename fails: the target is a folder with content.
  std::string ordner = d / "user.ini";
  std::filesystem::create_directories(pfad(ordner));
  test::schreibe(ordner + "/inhalt", "bleibt");
  EXPECT_FALSE(schreibeSicher(ordner, "neu\n"));
  EXPECT_EQ(test::lies(ordner + "/inhalt"), "bleibt");
  EXPECT_EQ(test::namenIn(d.pfad), std::vector<std::string>{"user.ini"}) << "no temporary file stays";

  // A file written whole gets a fresh temporary name each time: nothing stays.
  std::string datei = d / "global.ini";
  for (const char* inhalt : {"[A]\nx=1\n", "[A]\nx=2\n"}) {
    ASSERT_TRUE(schreibeSicher(datei, inhalt));
    EXPECT_EQ(test::lies(datei), inhalt);
  }
  EXPECT_EQ(test::namenIn(d.pfad), (std::vector<std::string>{"global.ini", "user.ini"}));
}

// Sets the entry's own last change to `alter` ago: a folder's too, and a
// link's own, not its target's.
void macheAlt(const std::string& p, std::chrono::system_clock::duration alter) {
#ifdef _WIN32
  // The library's setter cannot open a folder there.
  HANDLE h = CreateFileW(pfad(p).wstring().c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << p;
  auto schritte = std::chrono::duration_cast<std::chrono::nanoseconds>((std::chrono::system_clock::now() - alter).time_since_epoch()).count() / 100 +
                  116444736000000000LL;  // FILETIME: 100 ns steps from 1601
  FILETIME zeit{static_cast<DWORD>(schritte), static_cast<DWORD>(schritte >> 32)};
  bool gesetzt = SetFileTime(h, nullptr, nullptr, &zeit);
  CloseHandle(h);
  ASSERT_TRUE(gesetzt) << p;
#else
  auto sekunden = std::chrono::duration_cast<std::chrono::seconds>((std::chrono::system_clock::now() - alter).time_since_epoch());
  const timespec zeiten[2] = {{sekunden.count(), 0}, {sekunden.count(), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), zeiten, AT_SYMLINK_NOFOLLOW), 0) << p;
#endif
}

// A kill between writing and renaming leaves the temporary file. The next
// write in that folder removes such files once they are old enough that no
// other copy of the program can still be writing them, and nothing else: not
// a young one, not a name merely alike, not a folder or a link with the very
// name, nothing in a subfolder.
TEST(Plattform, ASafeWriteRemovesOnlyOldTemporaryFilesOfItsFolder) {
  test::TempOrdner d;
  const std::chrono::system_clock::duration tag = std::chrono::hours(24);
  struct Fall {
    std::string name;
    std::chrono::system_clock::duration alter;
    bool bleibt;
  };
  const Fall faelle[] = {
      {"global.ini.0123456789abcdef.vantiro.tmp", tag, false},
      {"user.ini.fedcba9876543210.vantiro.tmp", temporaerAlter + 1min, false},  // of another target
      {"global.ini.1111111111111111.vantiro.tmp", temporaerAlter - 1min, true},
      {"global.ini.2222222222222222.vantiro.tmp", 0s, true},
      {"global.ini.33333333333333AB.vantiro.tmp", tag, true},  // the program writes lower-case digits
      {"global.ini.444444444444444.vantiro.tmp", tag, true},
      {"global.ini.55555555555555555.vantiro.tmp", tag, true},
      {"global.ini.666666666666666g.vantiro.tmp", tag, true},
      {"global.ini-7777777777777777.vantiro.tmp", tag, true},
      {".8888888888888888.vantiro.tmp", tag, true},
      {"global.ini.9999999999999999.vantiro.tmp.bak", tag, true},
      {"global.ini.aaaaaaaaaaaaaaaa.vantirodocks.tmp", tag, true},
      {"global.ini.bbbbbbbbbbbbbbbb.VANTIRO.TMP", tag, true},
      {"notiz.txt", tag, true},
  };
  std::vector<std::string> erwartet = {"global.ini"};
  for (const auto& f : faelle) {
    test::schreibe(d / f.name, "[BasicWindow]\nExtraBrow");
    macheAlt(d / f.name, f.alter);
    if (f.bleibt) erwartet.push_back(f.name);
  }
  const std::string ordner = "ordner.cccccccccccccccc.vantiro.tmp", unter = "unter/x.dddddddddddddddd.vantiro.tmp";
  fs::create_directories(pfad(d / ordner));
  test::schreibe(d / (ordner + "/inhalt"), "bleibt");
  fs::create_directories(pfad(d / "unter"));
  test::schreibe(d / unter, "bleibt");
  for (const std::string& p : {ordner + "/inhalt", ordner, unter}) macheAlt(d / p, tag);
  erwartet.insert(erwartet.end(), {ordner, "unter"});
#ifndef _WIN32  // a link there needs rights that a test cannot count on
  const std::string verweis = "verweis.eeeeeeeeeeeeeeee.vantiro.tmp";
  fs::create_symlink("notiz.txt", pfad(d / verweis));
  macheAlt(d / verweis, tag);
  erwartet.push_back(verweis);
#endif
  std::sort(erwartet.begin(), erwartet.end());

  ASSERT_TRUE(schreibeSicher(d / "global.ini", "[A]\nx=1\n"));
  EXPECT_EQ(test::namenIn(d.pfad), erwartet);
  EXPECT_EQ(test::lies(d / (ordner + "/inhalt")), "bleibt");
  EXPECT_EQ(test::lies(d / unter), "bleibt");
  EXPECT_EQ(test::lies(d / "notiz.txt"), "[BasicWindow]\nExtraBrow");
  EXPECT_EQ(test::lies(d / "global.ini"), "[A]\nx=1\n");
}

#ifndef _WIN32
// A link planted where a new file is made is refused, and its target stays
// untouched; a settings file that is itself a link (a synced folder) is
// written through, and stays a link.
TEST(Plattform, LinksAreNeverFollowedIntoNewFilesButWrittenThrough) {
  test::TempOrdner d;
  fs::create_directories(pfad(d / "fremd"));
  test::schreibe(d / "fremd/wichtig.txt", "gehört jemand anderem");
  fs::create_symlink(pfad(d / "fremd/wichtig.txt"), pfad(d / "geplant.tmp"));
  EXPECT_FALSE(schreibeDatei(d / "geplant.tmp", "überschrieben", {.neu = true}));
  EXPECT_EQ(test::lies(d / "fremd/wichtig.txt"), "gehört jemand anderem");

  fs::create_directories(pfad(d / "Sync/obs"));
  test::schreibe(d / "Sync/obs/user.ini", "[A]\nx=1\n");
  fs::create_directories(pfad(d / "obs-studio"));
  fs::create_symlink("../Sync/obs/user.ini", pfad(d / "obs-studio/user.ini"));  // relative, as sync tools make them
  ASSERT_TRUE(schreibeSicher(d / "obs-studio/user.ini", "[A]\nx=2\n"));
  EXPECT_TRUE(fs::is_symlink(pfad(d / "obs-studio/user.ini")));
  EXPECT_EQ(test::lies(d / "Sync/obs/user.ini"), "[A]\nx=2\n");
  EXPECT_EQ(test::namenIn(d / "Sync/obs"), std::vector<std::string>{"user.ini"});
  EXPECT_EQ(verweisZiel(d / "obs-studio/user.ini"), d / "obs-studio/../Sync/obs/user.ini");
}

// A pipe (or a device) at a settings or log path answers at once as
// unreadable; nothing waits for a writer that never comes.
TEST(Plattform, NonRegularFilesAreRefusedAtOnce) {
  test::TempOrdner d;
  std::string rohr = d / "global.ini";
  ASSERT_EQ(mkfifo(rohr.c_str(), 0600), 0);
  for (const std::string& p : {rohr, std::string("/dev/zero"), d.pfad}) {
    auto gelesen = std::async(std::launch::async, [p] { return std::pair{leseDatei(p).has_value(), kopf(p, 100)}; });
    if (gelesen.wait_for(10s) != std::future_status::ready) {
      // Let the read go before failing, so that the test can end.
      int fd = open(rohr.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) close(fd);
      FAIL() << p << " blocked";
    }
    auto [gut, anfang] = gelesen.get();
    EXPECT_FALSE(gut) << p;
    EXPECT_EQ(anfang, "") << p;
  }
}
#endif

// A swap whose new file is missing changes nothing.
TEST(Plattform, ASwapWithoutTheNewFileChangesNothing) {
  test::TempOrdner d;
  std::string ziel = d / "programm", alt = ziel + ".alt";
  test::schreibe(ziel, "vorher");
  auto r = tauscheAus(ziel + ".neu", ziel, alt, std::chrono::milliseconds(300));
  ASSERT_FALSE(r);
  EXPECT_EQ(test::lies(ziel), "vorher");
  EXPECT_FALSE(fs::exists(pfad(alt)));
}

#ifndef _WIN32
// A program that is killed while it swaps a new program file in always
// leaves a whole program at the original path: the old or the new one. The
// kills go on until some have landed between the swap's two steps.
TEST(Plattform, AKilledSwapAlwaysLeavesAProgramFile) {
  test::TempOrdner d;
  std::string ziel = d / "programm", neu = ziel + ".neu", alt = ziel + ".alt";
  const std::string vorher(200000, 'a'), nachher(300000, 'b');
  unsigned char zufall[2000];
  zufallsBytes(zufall, sizeof zufall);
  int altOhneNeu = 0, getauscht = 0, kills = 0;
  for (unsigned char z : zufall) {
    if (kills >= 100 && altOhneNeu >= 3) break;
    ++kills;
    test::schreibe(ziel, vorher);
    test::schreibe(neu, nachher);
    pid_t kind = fork();
    if (kind == 0) _exit(tauscheAus(neu, ziel, alt, std::chrono::seconds(1)) ? 0 : 1);
    usleep(z * 2);  // 0 to 0.5 ms: before, in and after the swap
    kill(kind, SIGKILL);
    waitpid(kind, nullptr, 0);
    std::string da = test::lies(ziel);
    ASSERT_TRUE(da == vorher || da == nachher) << "a program of " << da.size() << " bytes at the path";
    if (da == nachher) {
      ++getauscht;
      EXPECT_EQ(test::lies(alt), vorher);
    } else if (fs::exists(alt)) {
      ++altOhneNeu;  // killed between the two steps
    }
    fs::remove(pfad(alt));
  }
  std::printf("of %d kills: %d after the swap, %d between its steps\n", kills, getauscht, altOhneNeu);
  EXPECT_GE(altOhneNeu, 3) << "too few kills landed inside the swap to show anything";
}
#else
// A virus scanner holds a fresh program file for a moment: the swap waits
// for it within its patience, and gives up after it with nothing changed.
TEST(Plattform, ASwapWaitsForAHeldFile) {
  test::TempOrdner d;
  std::string ziel = d / "programm.exe", neu = ziel + ".neu", alt = ziel + ".alt";
  for (const std::string& gehalten : {ziel, neu}) {
    SCOPED_TRACE(gehalten);
    test::schreibe(ziel, "vorher");
    test::schreibe(neu, "nachher");
    {
      test::Halter h(gehalten, d / "marker");
      auto r = tauscheAus(neu, ziel, alt, std::chrono::milliseconds(400));
      ASSERT_FALSE(r);
      EXPECT_FALSE(r.error().grund.empty());
      EXPECT_EQ(test::lies(ziel), "vorher");
      EXPECT_EQ(test::lies(neu), "nachher");
      std::thread los([&] {
        Sleep(1500);
        (void)loescheDatei(d / "marker");
      });
      auto w = tauscheAus(neu, ziel, alt, std::chrono::seconds(10));
      los.join();
      ASSERT_TRUE(w) << w.error().text;
    }
    EXPECT_EQ(test::lies(ziel), "nachher");
    EXPECT_EQ(test::lies(alt), "vorher");
    EXPECT_FALSE(fs::exists(pfad(neu)));
    fs::remove(pfad(alt));
  }
}
#endif

#ifdef _WIN32
// The message box is the system's own, in this process: it shows the title
// and the text as given and ends with its button.
TEST(Plattform, MessageBoxShowsTheTextAndEndsWithItsButton) {
  const std::string text = "Vantiro für OBS konnte nicht starten: \"C:\\Program Files\\\" & <b>\r\nZeile 2 ^% 'ü' 🎥";
  std::thread zeigt([&] { meldungsFenster("Vantiro für OBS", text); });
  HWND box = test::findeDialog(L"Vantiro für OBS");
  if (!box) {
    zeigt.detach();
    FAIL() << "no message box showed";
  }
  wchar_t gezeigt[1024] = {};
  GetDlgItemTextW(box, 0xFFFF, gezeigt, 1024);
  EXPECT_EQ(ausWide(gezeigt), text);
  test::druecke(box, IDOK);
  zeigt.join();
}

TEST(Plattform, TheBrowserOpenerTakesOnlyWebAddresses) {
  for (const char* adresse : {"C:\\Windows\\System32\\calc.exe", "file:///C:/Windows/win.ini", "ms-settings:", ""}) {
    auto r = oeffneMitSystem(adresse);
    ASSERT_FALSE(r) << adresse;
    EXPECT_NE(r.error().find("not a web address"), std::string::npos);
  }
}
#endif

// Windows searches the program's own folder before the system folder for a
// bare program name; a copy planted there must never run.
TEST(Plattform, SystemToolsComeFromTheSystemFolder) {
#ifndef _WIN32
  GTEST_SKIP() << "Linux looks up bare names on PATH only";
#endif
  std::string neben = utf8(pfad(*eigenesProgramm()).parent_path() / "taskkill.exe");
  fs::copy_file(pfad(echoProgramm()), pfad(neben), fs::copy_options::overwrite_existing);
  struct Weg {
    std::string p;
    ~Weg() {
      std::error_code ec;
      fs::remove(pfad(p), ec);
    }
  } weg{neben};
  auto r = laufe(Kind{.programm = "taskkill", .argumente = {"/?"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->ausgabe.find("VANTIRO_TEST="), std::string::npos) << "the planted copy ran";
}

// A folder name that is no valid UTF-16 is passed over by every listing.
TEST(Plattform, UnnameableEntriesAreSkipped) {
#ifndef _WIN32
  GTEST_SKIP() << "names are bytes on Linux: every one has a UTF-8 form";
#else
  test::TempOrdner d;
  std::wstring ordner = pfad(d.pfad).wstring() + L"\\a\xD800" L"b";
  if (!CreateDirectoryW(ordner.c_str(), nullptr)) GTEST_SKIP() << "this file system refuses the name";
  // Whether the library's listing sees the name as it was made (Wine's
  // file system and its C library turn it into another name on the way).
  bool behalten = false;
  std::error_code ec;
  for (fs::directory_iterator it(pfad(d.pfad), ec), ende; !ec && it != ende; it.increment(ec))
    behalten = behalten || it->path().filename().wstring() == L"a\xD800" L"b";
  if (!behalten) {
    RemoveDirectoryW(ordner.c_str());
    GTEST_SKIP() << "this file system (Wine's) does not keep lone surrogates in names";
  }
  fs::create_directories(pfad(d / "gut"));
  test::schreibe(d / "log.txt", "x");
  auto liste = listeOrdner(d.pfad);
  ASSERT_TRUE(liste) << liste.error().text;
  std::vector<std::string> namen;
  for (const auto& e : *liste) namen.push_back(e.name);
  std::sort(namen.begin(), namen.end());
  EXPECT_EQ(namen, (std::vector<std::string>{"gut", "log.txt"}));
  EXPECT_EQ(neuesteDatei(d.pfad, ".txt"), d / "log.txt");
  RemoveDirectoryW(ordner.c_str());
#endif
}

// Lexical cleaning as Windows paths need it (Go's filepath.Clean on Windows).
TEST(Plattform, CleaningWindowsPaths) {
#ifndef _WIN32
  GTEST_SKIP() << "volume names exist only in Windows paths";
#endif
  const std::pair<std::string, std::string> faelle[] = {
      {R"(\\nas\obs)", R"(\\nas\obs)"},
      {R"(\\nas\obs\)", R"(\\nas\obs\)"},
      {R"(\\nas\obs\bin\..\config)", R"(\\nas\obs\config)"},
      {"//nas/obs/bin/64bit", R"(\\nas\obs\bin\64bit)"},
      {"C:", "C:."},
      {R"(C:\)", R"(C:\)"},
      {R"(C:\OBS\.\bin\\64bit\)", R"(C:\OBS\bin\64bit)"},
      {"", "."},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(saeubere(ein), aus) << ein;
  EXPECT_EQ(verbinde({R"(\\nas\obs)", "bin", "64bit"}), R"(\\nas\obs\bin\64bit)");
}

}  // namespace
}  // namespace vantiro

namespace vantiro {
namespace {

// One classification of a failed write for every writer: a full disk and a
// cloud folder keep their own sentences wherever they happen; a refusal or
// "not found" counts as a guard's only inside a protected folder (any of
// them, not only the documents), and that sentence names the program's file.
TEST(Plattform, AFailedWriteIsExplainedByWhereAndWhy) {
  test::TempOrdner d;
  test::UmgebungsWert heim("HOME", d / "heim");
  test::SprachWert englisch{Sprache::en};
  std::vector<std::string> geschuetzt;
#ifdef _WIN32
  // Where Windows has them (the test prefix's own known folders).
  for (const auto& o : systemSchutzOrdner())
    if (existiert(o)) geschuetzt.push_back(o);
  if (auto dok = systemDokumente(); dok && existiert(*dok)) geschuetzt.push_back(*dok);
  ASSERT_GE(geschuetzt.size(), 2u);
#else
  for (const char* o : {"Desktop", "Pictures", "Videos", "Music", "Favorites", "Documents"}) {
    geschuetzt.push_back(verbinde({d / "heim", o}));
    fs::create_directories(pfad(geschuetzt.back()));
  }
#endif
  const std::string anderswo = d / "Spiele";
  fs::create_directories(pfad(anderswo));
  const std::string voll = "The disk is full: free some space and try again.";
  const std::string cloud = "The folder lies in cloud storage (such as OneDrive) that did not provide the file just now: "
                            "check that OneDrive is running and signed in, and try again.";
  const std::string schutz = verweigertUrsache();
  struct Fall {
    Fehler f;
    std::string ort, satz;
  };
  std::vector<Fall> faelle;
  for (const auto& g : geschuetzt) {
    faelle.push_back({{.verweigert = true}, verbinde({g, "OBS", "obs-plugins", "64bit", "x.dll"}), schutz});
    faelle.push_back({{.fehlt = true}, verbinde({g, "Vantiro für OBS", "Sicherungen"}), schutz});
    faelle.push_back({{.voll = true}, verbinde({g, "x"}), voll});
    faelle.push_back({{.cloud = true}, verbinde({g, "x"}), cloud});
    faelle.push_back({{}, verbinde({g, "x"}), ""});
  }
  faelle.push_back({{.verweigert = true}, verbinde({anderswo, "OBS", "x.dll"}), ""});
  faelle.push_back({{.fehlt = true}, verbinde({anderswo, "x"}), ""});
  faelle.push_back({{.voll = true}, verbinde({anderswo, "x"}), voll});
  for (const auto& f : faelle) EXPECT_EQ(schreibUrsache(f.f, f.ort), f.satz) << f.ort;
#ifdef _WIN32
  // Windows Security lists blocked apps by their file's path.
  EXPECT_NE(schutz.find(*eigenesProgramm()), std::string::npos) << schutz;
#endif
}

// The system's own answer carries what the classification reads.
TEST(Plattform, FileErrorsCarryWhatTheSystemSaid) {
  test::TempOrdner d;
  auto r = schreibeDatei(d / "gibt-es-nicht/datei.txt", "x");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().fehlt) << r.error().grund;
  EXPECT_FALSE(r.error().voll);
}

}  // namespace
}  // namespace vantiro
