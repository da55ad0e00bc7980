#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/sprache.h"
#include "targets/liste.h"
#include "obs/portable.h"
#include "obs/steuerung.h"
#include "settings/ini.h"
#include "platform/ordner.h"
#include "platform/prozesse.h"
#include "tests/support/obs_baum.h"
#include "tests/support/schutz.h"

namespace vantiro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A log of a running OBS, as OBS writes it.
std::string lauf(const std::string& ereignisse) {
  return "09:01:10.123: Platform: Windows\n09:01:10.123: OBS 30.2.3 (64-bit, windows)\n"
         "09:01:10.124: ---------------------------------\n09:01:12.500: ==== Startup complete "
         "===============================================\n" +
         ereignisse;
}
const std::string streamStart = "09:05:01.001: ==== Streaming Start ===============================================\n";
const std::string streamStop = "09:35:12.442: ==== Streaming Stop ================================================\n";
const std::string aufnahmeStart = "09:36:00.000: ==== Recording Start ===============================================\n";
const std::string aufnahmeStop = "09:50:00.000: ==== Recording Stop ================================================\n";
const std::string ende = "10:00:00.000: ==== Shutting down ==================================================\n";

TEST(Sendung, FromTheLog) {
  struct Fall {
    const char* name;
    std::string log;
    bool streamt, nimmtAuf, sicher;
  };
  const Fall faelle[] = {
      {"started, no stop", lauf(streamStart), true, false, true},
      {"started and stopped", lauf(streamStart + streamStop), false, false, true},
      {"started again", lauf(streamStart + streamStop + streamStart), true, false, true},
      {"recording after the stream", lauf(streamStart + streamStop + aufnahmeStart), false, true, true},
      {"recording stopped", lauf(aufnahmeStart + aufnahmeStop), false, false, true},
      {"shut down", lauf(streamStart + ende + streamStart), false, false, false},
      {"no banner", "09:05:01.001: " + streamStart, false, false, false},
      {"empty", "", false, false, false},
  };
  for (const auto& f : faelle) {
    Sendung s = sendungAusLog(f.log);
    EXPECT_EQ(s.streamt, f.streamt) << f.name;
    EXPECT_EQ(s.nimmtAuf, f.nimmtAuf) << f.name;
    EXPECT_EQ(s.sicher, f.sicher) << f.name;
  }
}

TEST(Sendung, ReadsTheNewestLog) {
  test::TempOrdner d;
  EXPECT_FALSE(LeseSendung(d.pfad).sicher) << "no logs folder";
  fs::create_directories(pfad(d / "logs"));
  test::schreibe(d / "logs/2025-03-01 09-00-00.txt", lauf(ende));
  test::schreibe(d / "logs/2025-03-07 09-01-10.txt", lauf(streamStart));
  fs::last_write_time(pfad(d / "logs/2025-03-01 09-00-00.txt"), fs::file_time_type::clock::now() - 1h);
  Sendung s = LeseSendung(d.pfad);
  EXPECT_TRUE(s.sicher);
  EXPECT_TRUE(s.streamt);
}

std::string fakeObs() { return verbinde({elternOrdner(*eigenesProgramm()), "fake-obs", "obs64.exe"}); }

bool warteAuf(const std::string& datei) {
  for (int i = 0; i < 300; ++i) {
    if (fs::exists(pfad(datei))) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// The fake obs64.exe is started as OBS would be, seen running, and closed.
TEST(ObsProzess, StartFindAndCloseAPortableObs) {
  ASSERT_FALSE(obsRunning()) << "an obs64.exe runs already";
  test::TempOrdner d;
  std::string wurzel = test::portablesObs(d / "Portables OBS", test::lies(fakeObs()));
  std::string exe = verbinde({wurzel, "bin", "64bit", "obs64.exe"});
  fs::permissions(pfad(exe), fs::perms::owner_all, fs::perm_options::add);
  test::schreibe(verbinde({wurzel, "config", "obs-studio", "global.ini"}), "[General]\n");

  Installation p = *portableAus(wurzel);
  ASSERT_TRUE(StarteOBS(p));
  std::string aufruf = verbinde({wurzel, "bin", "64bit", "aufruf.txt"});
  ASSERT_TRUE(warteAuf(aufruf));
  auto zeilen = *iniAusInhalt("", test::lies(aufruf));
  ASSERT_EQ(zeilen.zeilen.size(), 2u);
  EXPECT_EQ(pfad(zeilen.zeilen[0]), pfad(verbinde({wurzel, "bin", "64bit"}))) << "working folder";
  EXPECT_EQ(zeilen.zeilen[1], "--portable");

  auto laufend = runningObsPaths();
  ASSERT_EQ(laufend.size(), 1u);
  EXPECT_EQ(pfad(laufend[0]), pfad(exe));
  EXPECT_TRUE(obsRunning());
#ifdef _WIN32
  EXPECT_EQ(exeProductVersion(exe), "30.2.1");
#else
  EXPECT_EQ(exeProductVersion(exe), "") << "no version resources here: the log decides";
#endif
  // Found as running without any extra folder, by its running path alone.
  std::vector<Installation> liste;
  {
    test::UmgebungsWert ordner("VANTIRODOCKS_ORDNER", d / "kein-installiertes");
    liste = FindeInstallationen({});
  }
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(pfad(liste[0].Programm), pfad(wurzel));
  EXPECT_TRUE(liste[0].Laeuft);

  auto r = SchliesseOBS();
  EXPECT_TRUE(r) << r.error().text;
  EXPECT_FALSE(obsRunning());
  EXPECT_TRUE(SchliesseOBS()) << "nothing to close";
}

// A fake OBS started as a portable one, with "verhalten.txt" for how it
// takes close requests; returns once it runs.
void starteStur(const test::TempOrdner& d, const std::string& verhalten) {
  std::string wurzel = test::portablesObs(d / "OBS", test::lies(fakeObs()));
  fs::permissions(pfad(verbinde({wurzel, "bin", "64bit", "obs64.exe"})), fs::perms::owner_all, fs::perm_options::add);
  test::schreibe(verbinde({wurzel, "bin", "64bit", "verhalten.txt"}), verhalten);
  ASSERT_TRUE(StarteOBS(*portableAus(wurzel)));
  ASSERT_TRUE(warteAuf(verbinde({wurzel, "bin", "64bit", "aufruf.txt"})));
}

// The escalation of closing: an OBS that takes four seconds is waited for
// (not until the limit, and not asked again); one that heeds only the second
// request is asked with elevated rights after the full first wait; one that
// heeds neither fails with the message that tells the user what to do.
TEST(ObsProzess, CloseEscalatesOnlyForAnOBSThatStays) {
  ASSERT_FALSE(obsRunning()) << "an obs64.exe runs already";
  struct Fall {
    const char* name;
    std::string verhalten;
    bool schnell;  // pauses shortened to 10 ms, for the cases that wait out a limit
    int erhoeht;
    bool ok;
  };
  const Fall faelle[] = {
      {"closes after 4 s", "0 4000", false, 0, true},
      {"heeds the elevated request", "1 0", true, 1, true},
      {"heeds neither", "2 0", true, 1, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    test::TempOrdner d;
    starteStur(d, f.verhalten);
    int pausen = 0, nachEnde = 0, pausenVorErhoeht = -1;
    std::expected<void, Fehler> r;
    {
      // The elevated request is a plain one here: no consent to ask for.
      test::SlotWert<decltype(schliesseErhoeht)> e{schliesseErhoeht, [&](std::string_view bild) {
                                                     pausenVorErhoeht = pausen;
                                                     bitteSchliessen(bild);
                                                     return true;
                                                   }};
      test::SlotWert<decltype(obsPause)> p{obsPause, [&](std::chrono::milliseconds dauer) {
                                             (dauer == 500ms ? pausen : nachEnde)++;
                                             std::this_thread::sleep_for(f.schnell ? 10ms : dauer);
                                           }};
      test::SprachWert englisch(Sprache::en);
      r = SchliesseOBS();
    }
    if (f.erhoeht) {
      EXPECT_EQ(pausenVorErhoeht, 30) << "the elevated request comes after the whole first wait";
    } else {
      EXPECT_EQ(pausenVorErhoeht, -1) << "no elevated request";
      EXPECT_LT(pausen, 30) << "the wait ended with OBS, before its limit";
    }
    if (f.ok) {
      EXPECT_TRUE(r) << r.error().text;
      EXPECT_EQ(nachEnde, 1) << "OBS is given time to let go of its files";
      EXPECT_FALSE(obsRunning());
    } else {
      EXPECT_EQ(pausen, 70) << "both waits ran out";
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text,
                "OBS did not close. It may be waiting for an answer to a question. Please close OBS yourself and then "
                "click “Set up in OBS” again.");
      // The third request ends it.
      bitteSchliessen("obs64.exe");
      EXPECT_TRUE(waitForObsExit(10));
    }
  }
}

TEST(ObsProzess, MissingProgramFileIsNamed) {
  test::TempOrdner d;
  Installation i{.Art = InstallationsArt::normal, .Programm = d / "obs-studio"};
  test::SprachWert englisch(Sprache::en);
  auto r = StarteOBS(i);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text,
            "OBS was not found at " + verbinde({d / "obs-studio", "bin", "64bit", "obs64.exe"}) + ". Please start OBS yourself.");
}

// The folder dialog's stand-in here is zenity; a fake one on PATH answers.
TEST(Ordnerwahl, ChosenCancelledOrNoDialog) {
#ifdef _WIN32
  GTEST_SKIP() << "the dialog is PowerShell's there, which a test cannot answer";
#endif
  test::TempOrdner d;
  test::UmgebungsWert path("PATH", d.pfad);
  test::SprachWert englisch(Sprache::en);
  auto keins = ordnerDialog("Titel");
  ASSERT_FALSE(keins);
  EXPECT_EQ(keins.error().text, "The folder picker could not be opened.");
  const std::pair<std::string, std::string> faelle[] = {
      {"printf '/home/x/OBS für \"Streams\"\\n'; exit 0", "/home/x/OBS für \"Streams\""},
      {"exit 1", ""},
  };
  for (const auto& [skript, ordner] : faelle) {
    test::schreibe(d / "zenity", "#!/bin/sh\n" + skript + "\n");
    fs::permissions(pfad(d / "zenity"), fs::perms::owner_all);
    auto r = ordnerDialog("Ordner des portablen OBS wählen (darin liegen „bin“ und „config“)");
    ASSERT_TRUE(r) << skript;
    EXPECT_EQ(*r, ordner);
  }
}

}  // namespace
}  // namespace vantiro
