// Every way the self-update can fail before the new program runs, on a stand-in
// program file in a test folder; the whole update with the real program is in
// the update test program (tests/update/programm_update_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/konfig.h"
#include "core/text.h"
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
// old file goes back in place, and neither the new file nor leftovers of an
// earlier attempt stay. The checksum matches in capitals too.
TEST_F(SelbstUpdate, ANewFileThatCannotStartGoesAgain) {
  const std::string neu = programmDatei(mib + 7);
  test::legeAb(pfadAufDienst, neu);
  schreibe(programm + ".neu", "von einem früheren Versuch");
  schreibe(programm + ".alt", "vom vorletzten Update");
  auto r = tauscheProgramm(programm, adresse, gross(sha256Hex(neu)));
  ASSERT_FALSE(r) << "filler bytes do not run";
  EXPECT_EQ(r.error().text, "The new version could not be started. This version stays in use.");
  EXPECT_FALSE(r.error().grund.empty());
  EXPECT_EQ(lies(programm), "das laufende Programm");
  EXPECT_EQ(test::namenIn(d.pfad), std::vector<std::string>{"vantiro-fuer-OBS.exe"});
}

TEST_F(SelbstUpdate, AFailedWriteOrMoveLeavesTheProgramFileAsItWas) {
  const std::string neu = programmDatei(mib);
  test::legeAb(pfadAufDienst, neu);

  // ".neu" cannot be written: a folder has its name.
  fs::create_directory(pfad(programm + ".neu"));
  auto schreiben = tauscheProgramm(programm, adresse, sha256Hex(neu));
  ASSERT_FALSE(schreiben);
  EXPECT_NE(schreiben.error().text.find(".neu"), std::string::npos) << schreiben.error().text;
  EXPECT_EQ(lies(programm), "das laufende Programm");
  EXPECT_FALSE(fs::exists(pfad(programm + ".alt")));
  fs::remove(pfad(programm + ".neu"));

  // The program file cannot take its second name: a folder that is not empty
  // holds ".alt".
  fs::create_directory(pfad(programm + ".alt"));
  schreibe(programm + ".alt/drin", "x");
  auto verschieben = tauscheProgramm(programm, adresse, sha256Hex(neu), std::chrono::milliseconds(300));
  ASSERT_FALSE(verschieben);
  EXPECT_NE(verschieben.error().text.find(".alt"), std::string::npos) << verschieben.error().text;
  EXPECT_FALSE(verschieben.error().grund.empty());
  EXPECT_EQ(lies(programm), "das laufende Programm");
  EXPECT_FALSE(fs::exists(pfad(programm + ".neu"))) << "the new file is removed again";
  EXPECT_EQ(lies(programm + ".alt/drin"), "x");
}

// Every start removes what an update left; a program started by an update
// keeps ".alt" for its predecessor, takes the sign and passes it to no child.
TEST(Update, StartClearsUpAfterAnUpdate) {
  auto selbst = eigenesProgramm();
  ASSERT_TRUE(selbst);
  schreibe(*selbst + ".alt", "alt");
  schreibe(*selbst + ".neu", "halb");
  {
    test::UmgebungsWert zeichen("VANTIRO_UPDATE_ZEICHEN", "0f1e");
    EXPECT_EQ(AufraeumenNachUpdate(), "0f1e");
    EXPECT_EQ(nimmUmgebungsWert("VANTIRO_UPDATE_ZEICHEN"), "") << "taken from the environment";
  }
  EXPECT_FALSE(fs::exists(pfad(*selbst + ".neu")));
  EXPECT_TRUE(fs::exists(pfad(*selbst + ".alt")));
  EXPECT_EQ(AufraeumenNachUpdate(), "");
  EXPECT_FALSE(fs::exists(pfad(*selbst + ".alt")));
  EXPECT_EQ(AufraeumenNachUpdate(), "") << "nothing there: nothing happens";
}

}  // namespace
}  // namespace vantiro
