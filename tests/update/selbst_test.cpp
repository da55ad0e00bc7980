// Every way the self-update can fail before the new program runs, on a stand-in
// program file in a test folder; the whole update with the real program is in
// the update test program (tests/update/programm_update_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/konfig.h"
#include "core/text.h"
#include "obs/steuerung.h"
#include "platform/ordner.h"
#include "platform/pfad.h"
#include "platform/prozess.h"
#include "tests/support/dateien.h"
#include "tests/support/dienst.h"
#include "tests/support/schutz.h"
#include "update/selbst.h"

namespace vantiro {
namespace {

namespace fs = std::filesystem;
using test::lies;
using test::schreibe;

constexpr size_t mib = 1024 * 1024;
const std::string pfadAufDienst = "/uploads/tarnel/selbst-test.exe";
const std::string adresse = std::string(dienstAdresse) + pfadAufDienst;

// A program file of this system's kind: its first bytes, then filler.
std::string programmDatei(size_t groesse, char fueller = 'p') {
  std::string d(programmKennung());
  d.resize(groesse, fueller);
  return d;
}

std::string gross(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct SelbstUpdate : ::testing::Test {
  test::TempOrdner d;
  std::string programm = d / "vantiro-fuer-OBS.exe";
  test::SprachWert englisch{Sprache::en};
  void SetUp() override { schreibe(programm, "das laufende Programm"); }
};

TEST_F(SelbstUpdate, NothingIsWrittenUnlessTheDownloadChecksOut) {
  const std::string gut = programmDatei(mib);
  const std::string unvollstaendig = "Download incomplete";
  struct Fall {
    const char* was;
    std::string inhalt;  // "" for none on the stand-in
    std::string art;     // how the stand-in misbehaves
    std::string pruefsumme;
    std::string meldung;
  };
  const Fall faelle[] = {
      {"404", "", "", sha256Hex(gut), unvollstaendig},
      {"a whole program file, but not with status 200", gut, "status:500", sha256Hex(gut), unvollstaendig},
      {"shorter than 1 MiB", gut.substr(0, mib - 1), "", sha256Hex(gut.substr(0, mib - 1)), unvollstaendig},
      {"not a program file", std::string(mib, 'p'), "", sha256Hex(std::string(mib, 'p')), unvollstaendig},
      {"cut off half-way", gut + gut, "kurz", sha256Hex(gut + gut), unvollstaendig},
      {"other bytes than the record says", gut, "", sha256Hex(programmDatei(mib, 'q')),
       "The downloaded file does not match the checksum. For safety nothing was replaced."},
      // The self-update's own stall bound (a few seconds in a test build),
      // well before the stand-in gives up after 20 s.
      {"stalls after its first bytes", gut, "stockt:1000:20000", sha256Hex(gut),
       "The download of the new version stopped making progress. Nothing was replaced."},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    if (f.inhalt.empty())
      test::steuere("DELETE", "/steuer/datei?pfad=" + pfadAufDienst);
    else
      test::legeAb(pfadAufDienst, f.inhalt);
    if (!f.art.empty()) test::steuere("POST", "/steuer/art?pfad=" + pfadAufDienst + "&art=" + f.art);
    auto r = tauscheProgramm(programm, adresse, f.pruefsumme);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, f.meldung);
    EXPECT_EQ(lies(programm), "das laufende Programm");
    EXPECT_EQ(test::namenIn(d.pfad), std::vector<std::string>{"vantiro-fuer-OBS.exe"});
  }

  auto keinDienst = tauscheProgramm(programm, "https://127.0.0.1:1/uploads/tarnel/vantiro-fuer-OBS.exe", sha256Hex(gut));
  ASSERT_FALSE(keinDienst);
  EXPECT_EQ(keinDienst.error().text, "Download failed");
  EXPECT_FALSE(keinDienst.error().grund.empty()) << "the system's reason is kept";
}

// Only the first 100 MiB are read, so a longer file never matches its record.
TEST_F(SelbstUpdate, AFileOver100MiBIsNotInstalled) {
  const size_t n = 100 * mib + 1;
  test::legeAb(pfadAufDienst, std::string(programmKennung()));
  test::steuere("POST", "/steuer/art?pfad=" + pfadAufDienst + "&art=gross:" + std::to_string(n));
  std::string ganz(programmKennung());
  ganz.resize(n, 'x');
  auto r = tauscheProgramm(programm, adresse, sha256Hex(ganz));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "The downloaded file does not match the checksum. For safety nothing was replaced.");
  EXPECT_EQ(test::namenIn(d.pfad), std::vector<std::string>{"vantiro-fuer-OBS.exe"});
}

// The bytes check out but cannot be started (they are no real program): the
// program file stays as it was, the new file goes again, and the attempt
// says that it started the file (so the release is not tried again by
// itself). Entries planted at the names older versions used for the new file
// and the sign (a link, a folder) are neither used nor written through. The
// checksum matches in capitals too.
TEST_F(SelbstUpdate, ANewFileThatCannotStartGoesAgain) {
  const std::string neu = programmDatei(mib + 7);
  test::legeAb(pfadAufDienst, neu);
  schreibe(d / "fremd", "nicht anfassen");
#ifdef _WIN32
  schreibe(programm + ".neu", "von einem früheren Versuch");  // links there need rights a test lacks
#else
  fs::create_symlink(pfad(d / "fremd"), pfad(programm + ".neu"));
#endif
  fs::create_directory(pfad(programm + ".bereit"));
  bool gestartet = false;
  auto r = tauscheProgramm(programm, adresse, gross(sha256Hex(neu)), &gestartet);
  ASSERT_FALSE(r) << "filler bytes do not run";
  EXPECT_EQ(r.error().text, "The new version could not be started. This version stays in use.");
  EXPECT_FALSE(r.error().grund.empty());
  EXPECT_TRUE(gestartet);
  EXPECT_EQ(lies(programm), "das laufende Programm");
  EXPECT_EQ(lies(d / "fremd"), "nicht anfassen");
  EXPECT_EQ(test::namenIn(d.pfad),
            (std::vector<std::string>{"fremd", "vantiro-fuer-OBS.exe", "vantiro-fuer-OBS.exe.bereit",
                                      "vantiro-fuer-OBS.exe.neu"}));
}

// The new file cannot be made beside the program (here: its name grows too
// long for the file system, as a folder without write rights or a full disk
// would refuse it): the update says so, nothing is started or left, and the
// folder counts as one an update cannot use.
TEST_F(SelbstUpdate, ANewFileThatCannotBeWrittenChangesNothing) {
  const std::string neu = programmDatei(mib);
  test::legeAb(pfadAufDienst, neu);
  const std::string lang = d / std::string(240, 'v');
  schreibe(lang, "das laufende Programm");
  bool gestartet = false;
  auto r = tauscheProgramm(lang, adresse, sha256Hex(neu), &gestartet);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "The new version could not be written beside this program. Nothing was replaced.");
  EXPECT_FALSE(r.error().grund.empty()) << "the system's reason is named";
  EXPECT_FALSE(gestartet);
  EXPECT_EQ(lies(lang), "das laufende Programm");
  EXPECT_EQ(test::namenIn(d.pfad), (std::vector<std::string>{"vantiro-fuer-OBS.exe", std::string(240, 'v')}));
}

// Every start removes what an update left: the previous program file, the
// names older versions used, and this version's new files and signs once
// they are old (a fresh one may be another copy's update under way). A
// program that an older version started by its update keeps ".alt" for its
// predecessor and takes the sign, passing it to no child.
TEST(Update, StartClearsUpAfterAnUpdate) {
  auto selbst = eigenesProgramm();
  ASSERT_TRUE(selbst);
  const std::string alterRest = *selbst + ".0123456789abcdef.neu", frischerRest = *selbst + ".fedcba9876543210.bereit";
  schreibe(*selbst + ".alt", "alt");
  schreibe(*selbst + ".neu", "halb");
  schreibe(alterRest, "halb");
  schreibe(frischerRest, "zeichen");
  fs::last_write_time(pfad(alterRest), fs::file_time_type::clock::now() - std::chrono::hours(24));
  {
    test::UmgebungsWert zeichen("VANTIRO_UPDATE_ZEICHEN", "0f1e");
    EXPECT_EQ(AufraeumenNachUpdate().zeichen, "0f1e");
    EXPECT_EQ(nimmUmgebungsWert("VANTIRO_UPDATE_ZEICHEN"), "") << "taken from the environment";
  }
  EXPECT_FALSE(fs::exists(pfad(*selbst + ".neu")));
  EXPECT_FALSE(fs::exists(pfad(alterRest)));
  EXPECT_TRUE(fs::exists(pfad(frischerRest)));
  EXPECT_TRUE(fs::exists(pfad(*selbst + ".alt")));
  EXPECT_EQ(AufraeumenNachUpdate().zeichen, "");
  EXPECT_FALSE(fs::exists(pfad(*selbst + ".alt")));
  EXPECT_EQ(programmPfad(), *selbst);
  fs::remove(pfad(frischerRest));
}

TEST(Update, OnlyItsOwnNamesCountAsLeftovers) {
  const std::string p = "vantiro-fuer-OBS.exe";
  const std::pair<std::string, bool> faelle[] = {
      {p + ".0123456789abcdef.neu", true},     {p + ".0123456789abcdef.bereit", true},
      {p + ".neu", false},                     {p + ".alt", false},
      {p + ".0123456789ABCDEF.neu", false},    {p + ".0123456789abcde.neu", false},
      {p + ".0123456789abcdefa.neu", false},   {p + ".0123456789abcdeg.neu", false},
      {p + "x0123456789abcdef.neu", false},    {"anders.exe.0123456789abcdef.neu", false},
      {p + ".0123456789abcdef.neu.txt", false},
      // This version's names keep the program's ending: "<stem>.<16 hex>.neu.exe".
      {"vantiro-fuer-OBS.0123456789abcdef.neu.exe", true}, {"vantiro-fuer-OBS.0123456789abcdef.bereit", true},
      {"vantiro-fuer-OBS.0123456789abcdef.neu", false},    {"vantiro-fuer-OBS.0123456789abcdef.exe", false},
      {"vantiro-fuer-OBS.0123456789ABCDEF.neu.exe", false}, {"vantiro-fuer-OBS.neu.exe", false},
      {"anders.0123456789abcdef.neu.exe", false},
  };
  for (const auto& [name, rest] : faelle) EXPECT_EQ(updateRest(name, p), rest) << name;
}

// Once the new file has taken the program's path, that path is the one this
// process gives for itself (the loader keeps the name it was started from),
// and the elevated helper is started from it.
TEST(Update, AfterTheSwapTheProgramRunsAsItsPath) {
  auto vorher = eigenesProgramm();
  ASSERT_TRUE(vorher);
  struct Zurueck {
    std::string pfad;
    ~Zurueck() { merkeEigenesProgramm(pfad); }
  } zurueck{*vorher};
  test::TempOrdner d;
  const std::string ziel = d / "Vantiro Helfer.exe", neu = d / "Vantiro Helfer.0123456789abcdef.neu.exe";
  schreibe(ziel, "die bisherige Fassung");
#ifdef _WIN32
  // The helper stand-in of the close tests writes the line it was started with.
  fs::copy_file(pfad(verbinde({elternOrdner(*vorher), "mshta-zeuge", "mshta.exe"})), pfad(neu));
#else
  schreibe(neu, "die neue Fassung");
#endif
  UpdateStart s{.zeichen = "0f1e", .neu = neu, .vorgaengerEnde = [](std::chrono::milliseconds) { return true; }};
  ASSERT_TRUE(UebernimmProgramm(s));
  EXPECT_EQ(eigenesProgramm(), ziel);
  EXPECT_TRUE(fs::exists(pfad(ziel)));
  EXPECT_FALSE(fs::exists(pfad(neu)));
#ifdef _WIN32
  test::UmgebungsWert aufruf("VANTIRO_ZEUGE", d / "aufruf.txt");
  auto code = schliesseErhoeht({"--obs-schliessen"});
  ASSERT_TRUE(code) << code.error().text;
  std::string zeile = lies(d / "aufruf.txt");
  EXPECT_NE(zeile.find("Vantiro Helfer.exe"), std::string::npos) << zeile;
  EXPECT_EQ(zeile.find(".neu"), std::string::npos) << zeile;
#endif
}

}  // namespace
}  // namespace vantiro
