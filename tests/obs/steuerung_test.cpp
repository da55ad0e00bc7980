#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/fortschritt.h"
#include "core/sprache.h"
#include "targets/liste.h"
#include "obs/portable.h"
#include "obs/steuerung.h"
#include "settings/ini.h"
#include "platform/ordner.h"
#include "platform/prozess.h"
#include "platform/prozesse.h"
#include "tests/support/obs_prozess.h"
#include "tests/support/obs_baum.h"
#include "tests/support/obs_log.h"
#include "tests/support/schutz.h"
#ifdef _WIN32
#include <windows.h>

#include "platform/wtext.h"
#include "tests/support/dialogfenster.h"
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vantiro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::lauf;
using test::streamStart;

// The fake lies in its own folder beside the test program because it must carry the real file
// name. Tests do not run it there; they copy its bytes into a portable tree.
std::string fakeObs() { return verbinde({elternOrdner(*eigenesProgramm()), "fake-obs", "obs64.exe"}); }

// Looks up to 300 times with 50 ms between, about 15 seconds in all, and then gives up, so a
// program that did not start fails the test instead of hanging it.
bool warteAuf(const std::string& datei) {
  for (int i = 0; i < 300; ++i) {
    if (fs::exists(pfad(datei))) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// The fake obs64.exe is started as OBS would be, seen running, and closed.
TEST(ObsProzess, StartFindAndCloseAPortableObs) {
  ASSERT_FALSE(test::obsLaeuft()) << "an obs64.exe runs already";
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

  auto laufend = runningObsProcesses();
  ASSERT_EQ(laufend.size(), 1u);
  EXPECT_EQ(pfad(laufend[0].pfad), pfad(exe));
  EXPECT_EQ(laufend[0].argumente, std::vector<std::string>{"--portable"}) << "the arguments it was started with";
  EXPECT_TRUE(test::obsLaeuft());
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

  auto r = SchliesseOBS({{liste[0].Ordner, ProzesseVon(liste[0], liste, laufendeObs())}}, Vorhaben::einrichten);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r, Schliessen::zu);
  EXPECT_FALSE(test::obsLaeuft());
  EXPECT_FALSE(fs::exists(pfad(verbinde({wurzel, "bin", "64bit", "projektor-zu.txt"})))) << "only the main window is asked";
  EXPECT_TRUE(SchliesseOBS({{liste[0].Ordner, ProzesseVon(liste[0], liste, laufendeObs())}}, Vorhaben::einrichten)) << "nothing to close";
}

// A portable OBS that runs without its portable mode writes its logs where
// the installed OBS does: they are what tells whether it streams.
TEST(Sendung, TheLogsOfAPortableOBSWithoutItsPortableModeAreTheInstalledOnes) {
  test::TempOrdner d;
  std::string wurzel = test::portablesObs(d / "P", "", false);
  const std::vector<Installation> liste = {
      {.Art = InstallationsArt::normal, .Programm = d / "Programme/obs-studio", .Ordner = d / "Roaming/obs-studio"},
      *portableAus(wurzel)};
  const Installation& p = liste[1];
  auto prozess = [&](std::optional<std::vector<std::string>> a) {
    return ProzessInfo{.pfad = verbinde({wurzel, "bin", "64bit", "obs64.exe"}), .argumente = std::move(a)};
  };
  EXPECT_EQ(logOrdnerVon(p, prozess(std::vector<std::string>{"--portable"}), liste), p.Ordner);
  EXPECT_EQ(logOrdnerVon(p, prozess(std::vector<std::string>{}), liste), liste[0].Ordner);
  EXPECT_EQ(logOrdnerVon(p, prozess(std::nullopt), liste), liste[0].Ordner) << "arguments unknown";
  EXPECT_EQ(logOrdnerVon(p, prozess(std::vector<std::string>{}), {p}), p.Ordner) << "no installed OBS";
  EXPECT_EQ(logOrdnerVon(liste[0], prozess(std::vector<std::string>{}), liste), liste[0].Ordner);
  test::schreibe(verbinde({wurzel, "portable_mode.txt"}), "");
  EXPECT_EQ(logOrdnerVon(p, prozess(std::vector<std::string>{}), liste), p.Ordner) << "a marker file";
}

// The running OBS processes, each taken for one that runs elevated.
std::vector<ProzessInfo> alleErhoeht() {
  // Asks prozesse directly, because this function is put in the place of laufendeObs and would
  // call itself if it went through that.
  auto liste = prozesse("obs64.exe");
  for (auto& p : liste) p.erhoeht = true;
  return liste;
}

// A fake OBS started as a portable one, with "verhalten.txt" for how it
// takes close requests; returns once it runs.
void starteStur(const test::TempOrdner& d, const std::string& verhalten) {
  // A failed ASSERT leaves only this function, not the test that called it; gtest also requires a
  // function using it to return void.
  std::string wurzel = test::portablesObs(d / "OBS", test::lies(fakeObs()));
  fs::permissions(pfad(verbinde({wurzel, "bin", "64bit", "obs64.exe"})), fs::perms::owner_all, fs::perm_options::add);
  // Must be in place before the start. From the cases below: "0 4000" closes 4000 ms after the
  // first request, "1 0" ignores one request and closes on the next, and "0 0" closes at once.
  test::schreibe(verbinde({wurzel, "bin", "64bit", "verhalten.txt"}), verhalten);
  ASSERT_TRUE(StarteOBS(*portableAus(wurzel)));
  ASSERT_TRUE(warteAuf(verbinde({wurzel, "bin", "64bit", "aufruf.txt"})));
}

// An OBS at the program's own level that takes four seconds is waited for
// (not until the limit, and not asked again); one that ignores the close
// request is left to the user, with the message that tells them what to do:
// no elevated request, which could not answer OBS's own question either.
TEST(ObsProzess, AnOBSThatStaysIsLeftToTheUser) {
  ASSERT_FALSE(test::obsLaeuft()) << "an obs64.exe runs already";
  struct Fall {
    const char* name;
    std::string verhalten;
    bool schnell;  // pauses shortened to 10 ms, for the cases that wait out a limit
    bool ok;
    Vorhaben v = Vorhaben::einrichten;
    // What the message asks the user to click afterwards: the button that does it again.
    const char* knopf = "";
  };
  const Fall faelle[] = {
      {"closes after 4 s", "0 4000", false, true},
      {"ignores the request", "1 0", true, false, Vorhaben::einrichten, "the button below again."},
      {"ignores the request during a removal", "1 0", true, false, Vorhaben::entfernen, "“Remove” again."},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    test::TempOrdner d;
    starteStur(d, f.verhalten);
    int pausen = 0, nachEnde = 0, erhoeht = 0;
    std::vector<int> sekunden;  // the progress at each pause of the wait
    SchrittEnde ohneSchritt;  // the direct wait below reports a step too
    std::expected<Schliessen, Fehler> r;
    {
      test::SlotWert<decltype(schliesseErhoeht)> e{schliesseErhoeht, [&](const std::vector<std::string>&) {
                                                     ++erhoeht;
                                                     return std::expected<int, ErhoehtFehler>(helferGefragt);
                                                   }};
      test::SlotWert<decltype(obsPause)> p{obsPause, [&](std::chrono::milliseconds dauer) {
                                             (dauer == 500ms ? pausen : nachEnde)++;
                                             if (dauer == 500ms && fortschritt().schritt == "obs-schliessen")
                                               sekunden.push_back(fortschritt().sekunden);
                                             std::this_thread::sleep_for(f.schnell ? 10ms : dauer);
                                           }};
      test::SprachWert englisch(Sprache::en);
      r = SchliesseOBS({{d / "OBS/config/obs-studio", laufendeObs()}}, f.v);
    }
    // The wait shows as the work's progress.
    EXPECT_EQ(sekunden.size(), static_cast<size_t>(pausen));
    EXPECT_TRUE(std::is_sorted(sekunden.begin(), sekunden.end()));
    if (!sekunden.empty()) EXPECT_EQ(sekunden.front(), 0);
    EXPECT_EQ(erhoeht, 0) << "no elevated request for an OBS at the program's level";
    if (f.ok) {
      EXPECT_TRUE(r) << r.error().text;
      EXPECT_LT(pausen, 30) << "the wait ended with OBS, before its limit";
      EXPECT_EQ(nachEnde, 1) << "OBS is given time to let go of its files";
      EXPECT_FALSE(test::obsLaeuft());
    } else {
      EXPECT_EQ(pausen, 30) << "the wait ran out";
      EXPECT_EQ(sekunden.back(), 14);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text,
                std::string("OBS did not close. It may be waiting for an answer to a question. Close OBS yourself, then click ") +
                    f.knopf);
      EXPECT_TRUE(test::obsLaeuft()) << "left running";
      // The user's own close (here: the next request) ends it.
      auto alle = laufendeObs();
      bitteSchliessen(alle);
      EXPECT_TRUE(waitForObsExit(alle, 10));
    }
  }
}

// Two portable OBS run; closing the one chosen leaves the other running.
TEST(ObsProzess, ClosesOnlyTheChosenInstallationsOBS) {
  ASSERT_FALSE(test::obsLaeuft()) << "an obs64.exe runs already";
  test::TempOrdner a, b;
  starteStur(a, "0 0");
  starteStur(b, "0 0");
  test::UmgebungsWert ordner("VANTIRODOCKS_ORDNER", a / "kein-installiertes");
  auto liste = FindeInstallationen({});
  ASSERT_EQ(liste.size(), 2u);
  const Installation& erstes = pfad(liste[0].Programm) == pfad(a / "OBS") ? liste[0] : liste[1];
  const Installation& zweites = &erstes == &liste[0] ? liste[1] : liste[0];
  auto eigene = ProzesseVon(erstes, liste, laufendeObs());
  ASSERT_EQ(eigene.size(), 1u);
  auto r = SchliesseOBS({{erstes.Ordner, eigene}}, Vorhaben::einrichten);
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r, Schliessen::zu);
  auto uebrig = laufendeObs();
  ASSERT_EQ(uebrig.size(), 1u) << "the other OBS runs on";
  EXPECT_EQ(ProzesseVon(zweites, liste, uebrig).size(), 1u);
  bitteSchliessen(uebrig);
  EXPECT_TRUE(waitForObsExit(uebrig, 10));
}

// An OBS that runs elevated never heeds an ordinary request: the elevated
// helper is asked for at once. It reads the logs after the user's consent:
// an output started while the prompt was open leaves OBS running.
TEST(ObsProzess, AnElevatedOBSIsClosedByTheHelperAfterTheConsent) {
  ASSERT_FALSE(test::obsLaeuft()) << "an obs64.exe runs already";
  for (bool sendung : {false, true}) {
    SCOPED_TRACE(sendung ? "an output started during the consent" : "quiet");
    test::TempOrdner d;
    starteStur(d, "0 0");
    std::string ordner = d / "OBS/config/obs-studio";
    int pausen = 0, pausenVorErhoeht = -1;
    std::string beiZustimmung;
    std::expected<Schliessen, Fehler> r;
    {
      test::SlotWert<decltype(laufendeObs)> erhoeht{laufendeObs, alleErhoeht};
      // The helper as the elevated process runs it, once the user has consented.
      test::SlotWert<decltype(schliesseErhoeht)> e{schliesseErhoeht, [&](const std::vector<std::string>& a) {
                                                     pausenVorErhoeht = pausen;
                                                     beiZustimmung = fortschritt().schritt;
                                                     if (sendung) {
                                                       fs::create_directories(pfad(verbinde({ordner, "logs"})));
                                                       test::schreibe(verbinde({ordner, "logs", "2026-12-16 09-00-00.txt"}), lauf(streamStart));
                                                     }
                                                     EXPECT_EQ(a.at(0), obsSchliessenSchalter);
                                                     return std::expected<int, ErhoehtFehler>(obsSchliessenHelfer({a.begin() + 1, a.end()}));
                                                   }};
      test::SlotWert<decltype(obsPause)> p{obsPause, [&](std::chrono::milliseconds dauer) {
                                             pausen += dauer == 500ms;
                                             std::this_thread::sleep_for(10ms);
                                           }};
      r = SchliesseOBS({{ordner, laufendeObs()}}, Vorhaben::einrichten);
    }
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(pausenVorErhoeht, 0) << "no wait before the elevated request";
    EXPECT_EQ(beiZustimmung, "zustimmung") << "the page asks the user to consent";
    if (sendung) {
      EXPECT_EQ(*r, Schliessen::sendung);
      EXPECT_TRUE(test::obsLaeuft());
      auto alle = laufendeObs();
      bitteSchliessen(alle);
      EXPECT_TRUE(waitForObsExit(alle, 10));
    } else {
      EXPECT_EQ(*r, Schliessen::zu);
      EXPECT_FALSE(test::obsLaeuft());
    }
  }
}

// Every way the system can say no has its own sentence: a close request the
// system refuses (a window at a higher level, a process it will not open)
// goes to the elevated helper at once, without the 15 s wait; a declined and
// a late consent say so. Each ends with what the user can do.
TEST(ObsProzess, EachRefusalIsNoticedAndExplained) {
  ASSERT_FALSE(test::obsLaeuft()) << "an obs64.exe runs already";
  using Art = ErhoehtFehler::Art;
  const std::string danach = "Close OBS yourself, then click the button below again.";
  struct Fall {
    const char* name;
    int verweigert;  // how many of the close requests the system refuses (the helper's come later)
    std::expected<int, ErhoehtFehler> helfer;  // what the elevated request gives; 0 runs the real helper
    std::string meldung;  // "" where OBS closes
  };
  const Fall faelle[] = {
      {"refused, the helper's request arrives", 1, 0, ""},
      {"refused even to the helper", 2, 0,
       "Windows refused the request asking OBS to close (OBS runs with more rights than this program). " + danach},
      {"the prompt declined", 1, std::unexpected(ErhoehtFehler{Art::abgelehnt, "The operation was canceled by the user."}),
       "OBS runs as administrator and was not closed, because the Windows prompt was declined. " + danach},
      {"no answer to the prompt", 1, std::unexpected(ErhoehtFehler{Art::keineAntwort, "no answer"}),
       "OBS runs as administrator and was not closed, because the Windows prompt was not confirmed in time. " + danach},
      {"a consent after the helper's time", 1, helferZuSpaet,
       "OBS runs as administrator and was not closed, because the Windows prompt was not confirmed in time. " + danach},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    test::TempOrdner d;
    starteStur(d, "0 0");
    int anfragen = 0, pausen = 0, pausenVorErhoeht = -1;
    std::expected<Schliessen, Fehler> r;
    {
      test::SlotWert<decltype(obsBitteSchliessen)> bitte{obsBitteSchliessen, [&](const std::vector<ProzessInfo>& ziele) {
                                                            return ++anfragen <= f.verweigert ? ziele : bitteSchliessen(ziele);
                                                          }};
      test::SlotWert<decltype(schliesseErhoeht)> e{schliesseErhoeht, [&](const std::vector<std::string>& a) {
                                                     pausenVorErhoeht = pausen;
                                                     if (f.helfer && *f.helfer == 0)
                                                       return std::expected<int, ErhoehtFehler>(obsSchliessenHelfer({a.begin() + 1, a.end()}));
                                                     return f.helfer;
                                                   }};
      test::SlotWert<decltype(obsPause)> p{obsPause, [&](std::chrono::milliseconds dauer) {
                                             pausen += dauer == 500ms;
                                             std::this_thread::sleep_for(10ms);
                                           }};
      test::SprachWert englisch(Sprache::en);
      r = SchliesseOBS({{d / "OBS/config/obs-studio", laufendeObs()}}, Vorhaben::einrichten);
    }
    EXPECT_EQ(pausenVorErhoeht, 0) << "no wait for a request the system refused";
    if (f.meldung.empty()) {
      ASSERT_TRUE(r) << r.error().text;
      EXPECT_EQ(*r, Schliessen::zu);
      EXPECT_FALSE(test::obsLaeuft());
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text, f.meldung);
      EXPECT_TRUE(test::obsLaeuft()) << "left running";
      auto alle = laufendeObs();
      bitteSchliessen(alle);
      EXPECT_TRUE(waitForObsExit(alle, 10));
    }
  }
}

// An OBS of another Windows account reads that account's settings: it is
// refused with its own sentence, as is one whose account is not known; the
// process list tells a real process of another user apart (Linux: run as
// "nobody"; Windows' list of the session's processes names each user).
TEST(ObsProzess, AnOBSOfAnotherAccountIsNeverClosed) {
  using Konto = ProzessInfo::Konto;
  test::SprachWert englisch(Sprache::en);
  const ProzessInfo eigen{.pid = 1}, fremd{.pid = 2, .konto = Konto::fremdes}, unbekannt{.pid = 3, .konto = Konto::unbekannt};
  EXPECT_TRUE(NurEigeneProzesse({eigen}, Vorhaben::einrichten));
  auto r = NurEigeneProzesse({eigen, fremd}, Vorhaben::entfernen);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text,
            "OBS runs under another Windows account (for example through “Run as administrator” with another account's "
            "password). That OBS reads that account's settings, not yours, and is not closed from here. Close it, start "
            "OBS the usual way, then click “Remove” again.");
  r = NurEigeneProzesse({unbekannt}, Vorhaben::einrichten);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text,
            "Windows does not tell which account the running OBS runs under, so it is not closed from here. Close OBS "
            "yourself, then click the button below again.");
#ifndef _WIN32
  if (geteuid() != 0) GTEST_SKIP() << "starting a process as another user needs root";
  ASSERT_FALSE(test::obsLaeuft()) << "an obs64.exe runs already";
  test::TempOrdner d;
  std::string wurzel = test::portablesObs(d / "OBS", test::lies(fakeObs()));
  std::string exe = verbinde({wurzel, "bin", "64bit", "obs64.exe"});
  fs::permissions(pfad(exe), fs::perms::all);
  for (fs::path p = pfad(exe).parent_path(); p != p.root_path(); p = p.parent_path())
    fs::permissions(p, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
  fs::permissions(pfad(exe).parent_path(), fs::perms::all);
  pid_t kind = fork();
  if (kind == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    execl(exe.c_str(), exe.c_str(), "--portable", nullptr);
    _exit(1);
  }
  ASSERT_GT(kind, 0);
  std::vector<ProzessInfo> gesehen;
  for (int i = 0; i < 200 && gesehen.empty(); ++i) {
    gesehen = prozesse("obs64.exe");
    if (gesehen.empty()) std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(gesehen.size(), 1u);
  EXPECT_EQ(gesehen[0].konto, Konto::fremdes);
  EXPECT_FALSE(NurEigeneProzesse(gesehen, Vorhaben::einrichten));
  kill(kind, SIGKILL);
  waitpid(kind, nullptr, 0);
#endif
}

// The helper closes only the processes it was asked about, while they run as
// the same processes, and nothing once its time is up or its arguments are
// not its own.
TEST(ObsProzess, TheHelperClosesOnlyWhatItWasAskedAboutInTime) {
  ASSERT_FALSE(test::obsLaeuft()) << "an obs64.exe runs already";
  test::TempOrdner d;
  starteStur(d, "0 0");
  std::string ordner = d / "OBS/config/obs-studio";
  ProzessInfo p = laufendeObs().at(0);
  auto zahl = [](auto t) { return std::to_string(t.time_since_epoch().count()); };
  auto spaeter = zahl(std::chrono::system_clock::now() + 1min), vorbei = zahl(std::chrono::system_clock::now() - 1s);
  std::string pid = std::to_string(p.pid), start = zahl(p.start), andererStart = zahl(p.start + 1s);
  // This test's own process, asked about by its own id and start.
  ProzessInfo selbst = ProzessInfo{.pid = static_cast<std::uint32_t>(
#ifdef _WIN32
                                       GetCurrentProcessId()
#else
                                       getpid()
#endif
                                           )};
  struct Fall {
    const char* name;
    std::vector<std::string> argumente;
    int code;
  };
  const Fall faelle[] = {
      {"its time is up", {vorbei, ordner, "1", pid, start}, helferZuSpaet},
      {"another process with the same id", {spaeter, ordner, "1", pid, andererStart}, helferGefragt},
      {"a process that is no OBS", {spaeter, ordner, "1", std::to_string(selbst.pid), start}, helferGefragt},
      {"no time", {}, helferFalsch},
      {"more processes than given", {spaeter, ordner, "2", pid, start}, helferFalsch},
      {"not a number", {spaeter, ordner, "1", pid + "x", start}, helferFalsch},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(obsSchliessenHelfer(f.argumente), f.code) << f.name;
    obsPause(300ms);
    EXPECT_TRUE(test::obsLaeuft()) << f.name;
  }
  EXPECT_EQ(obsSchliessenHelfer({spaeter, ordner, "1", pid, start}), helferGefragt);
  EXPECT_TRUE(waitForObsExit({p}, 10));
}

#ifdef _WIN32
// The real elevated request: the program itself as the helper (under Wine the
// shell starts it as it is, with no prompt). It reads the logs after the
// consent, closes a quiet OBS and leaves one with an output started
// meanwhile running; after the program's window has closed nothing is asked.
TEST(ObsProzess, TheRealProgramIsTheElevatedHelper) {
  ASSERT_FALSE(test::obsLaeuft()) << "an obs64.exe runs already";
  std::string programm = verbinde({elternOrdner(*eigenesProgramm()), "vantiro-fuer-OBS.exe"});
  for (bool sendung : {false, true}) {
    SCOPED_TRACE(sendung ? "an output started during the consent" : "quiet");
    test::TempOrdner d;
    starteStur(d, "0 0");
    std::string ordner = d / "OBS/config/obs-studio";
    int code = -1;
    std::expected<Schliessen, Fehler> r;
    {
      test::SlotWert<decltype(laufendeObs)> erhoeht{laufendeObs, alleErhoeht};
      test::SlotWert<decltype(schliesseErhoeht)> e{schliesseErhoeht, [&](const std::vector<std::string>& a) {
                                                     if (sendung) {
                                                       fs::create_directories(pfad(verbinde({ordner, "logs"})));
                                                       test::schreibe(verbinde({ordner, "logs", "2026-12-16 09-00-00.txt"}), lauf(streamStart));
                                                     }
                                                     auto c = laufeErhoeht(programm, a, 2min);
                                                     code = c.value_or(-1);
                                                     return c;
                                                   }};
      r = SchliesseOBS({{ordner, laufendeObs()}}, Vorhaben::einrichten);
    }
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(code, sendung ? helferSendung : helferGefragt);
    EXPECT_EQ(*r, sendung ? Schliessen::sendung : Schliessen::zu);
    EXPECT_EQ(test::obsLaeuft(), sendung);
    EXPECT_FALSE(fs::exists(pfad(d / "OBS/bin/64bit/projektor-zu.txt"))) << "only OBS's main window is asked to close";
    if (sendung) {
      auto alle = laufendeObs();
      bitteSchliessen(alle);
      EXPECT_TRUE(waitForObsExit(alle, 10));
    }
  }
  // After the window has closed no prompt is shown, and nothing started.
  test::TempOrdner d;
  test::UmgebungsWert aufruf("VANTIRO_ZEUGE", d / "aufruf.txt");
  std::string zeuge = verbinde({elternOrdner(*eigenesProgramm()), "mshta-zeuge", "mshta.exe"});
  fensterGeschlossen(true);
  EXPECT_FALSE(laufeErhoeht(zeuge, {}, 2min));
  fensterGeschlossen(false);
  EXPECT_FALSE(fs::exists(pfad(d / "aufruf.txt")));
  EXPECT_EQ(laufeErhoeht(zeuge, {}, 2min), 0) << "and asked again while it is open";
  EXPECT_TRUE(fs::exists(pfad(d / "aufruf.txt")));
}

// OBS, the user's own program, is started outside a job the program runs in
// (a launcher's) where the job allows it, so that it does not end with the
// job; where the job does not, it still starts, inside it.
TEST(ObsProzess, OBSLeavesTheProgramsJobWhereTheJobAllowsIt) {
  std::string zeuge = verbinde({elternOrdner(*eigenesProgramm()), "mshta-zeuge", "mshta.exe"});
  std::wstring host = pfad(verbinde({elternOrdner(*eigenesProgramm()), "erhoeht-host.exe"})).wstring();
  for (bool erlaubt : {false, true}) {
    SCOPED_TRACE(erlaubt ? "the job allows leaving it" : "the job does not allow it");
    test::TempOrdner d;
    test::UmgebungsWert aufruf("VANTIRO_ZEUGE", d / "aufruf.txt");
    // With this set, the witness writes its process id to the file and stays running, so there is
    // something to find in the job or outside it.
    test::UmgebungsWert wartet("VANTIRO_ZEUGE_WARTET", d / "pid.txt");
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    ASSERT_TRUE(job);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION grenzen{};
    // KILL_ON_JOB_CLOSE ends the processes in the job when its last handle is closed. BREAKAWAY_OK
    // lets a process in the job start a child outside it, if it asks for that when starting the
    // child.
    grenzen.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | (erlaubt ? JOB_OBJECT_LIMIT_BREAKAWAY_OK : 0);
    ASSERT_TRUE(SetInformationJobObject(job, JobObjectExtendedLimitInformation, &grenzen, sizeof grenzen));
    // CreateProcessW may write to the command line it is given, so it needs a string of its own
    // and not a literal. The quotes keep a path with spaces in one piece.
    std::wstring zeile = L"erhoeht-host.exe --starte \"" + pfad(zeuge).wstring() + L"\"";
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    // Started suspended so that the host is in the job before it runs any code; otherwise it could
    // start the witness while still outside, and the test would prove nothing.
    ASSERT_TRUE(CreateProcessW(host.c_str(), zeile.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi));
    ASSERT_TRUE(AssignProcessToJobObject(job, pi.hProcess));
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    // Begins as a failure, so a query that does not work cannot pass for exit code 0.
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u) << "started";
    ASSERT_TRUE(warteAuf(d / "pid.txt"));
    // The handle is opened while the process surely still runs. It stays valid after the process
    // ends, which the wait below needs; the id alone could not be relied on then.
    HANDLE kind = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE,
                              static_cast<DWORD>(std::stoul(test::lies(d / "pid.txt"))));
    ASSERT_TRUE(kind);
    BOOL imJob = TRUE;
    ASSERT_TRUE(IsProcessInJob(kind, job, &imJob));
    EXPECT_EQ(imJob != FALSE, !erlaubt);
    CloseHandle(job);  // ends what is in it
    // The two limits serve opposite ends: half a second of still running is enough to show that
    // the process outlived the job, while one that should end gets up to ten seconds for it.
    EXPECT_EQ(WaitForSingleObject(kind, erlaubt ? 500 : 10000), erlaubt ? WAIT_TIMEOUT : WAIT_OBJECT_0)
        << "it ends with the job only when inside it";
    TerminateProcess(kind, 0);
    CloseHandle(kind);
  }
}

// Where the program has more rights than the desktop's shell (it runs
// elevated), OBS is started by the shell, as a double click in Explorer
// would: with the shell's rights and not as the program's child. Wine runs
// every process with the same rights, so the test asks for that way.
TEST(ObsProzess, AnElevatedProgramHasTheShellStartOBS) {
  EXPECT_FALSE(mehrRechteAlsDieShell()) << "under Wine the shell has the rights of every process";
  std::string zeuge = verbinde({elternOrdner(*eigenesProgramm()), "mshta-zeuge", "mshta.exe"});
  test::TempOrdner d;
  std::string datei = d / "herkunft.txt";
  for (bool mehrRechte : {false, true}) {
    SCOPED_TRACE(mehrRechte ? "more rights than the shell" : "the shell's rights");
    test::SlotWert<decltype(mehrRechteAlsDieShell)> rechte{mehrRechteAlsDieShell, [=] { return mehrRechte; }};
    fs::remove(pfad(datei));
    ASSERT_TRUE(starte({.programm = zeuge, .argumente = {"--rechte=" + datei}, .versteckt = false, .nutzerProgramm = true}));
    ASSERT_TRUE(warteAuf(datei));
    std::string herkunft = test::lies(datei);
    std::string eltern = herkunft.substr(herkunft.find('\n') + 1);
    std::transform(eltern.begin(), eltern.end(), eltern.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(eltern, mehrRechte ? "explorer.exe" : "vantiro-tests.exe") << herkunft;
  }
}

// A helper still waiting ends with the program that asked for it, and is
// waited for only as long as the bound.
TEST(ObsProzess, AnElevatedHelperEndsWithTheProgram) {
  std::string zeuge = verbinde({elternOrdner(*eigenesProgramm()), "mshta-zeuge", "mshta.exe"});
  test::TempOrdner d;
  test::UmgebungsWert aufruf("VANTIRO_ZEUGE", d / "aufruf.txt");
  test::UmgebungsWert wartet("VANTIRO_ZEUGE_WARTET", d / "pid.txt");
  std::wstring host = pfad(verbinde({elternOrdner(*eigenesProgramm()), "erhoeht-host.exe"})).wstring();
  // Without "--starte", used in the test above, the host asks for the program through the elevated
  // request and waits for it.
  std::wstring zeile = L"erhoeht-host.exe \"" + pfad(zeuge).wstring() + L"\"";
  STARTUPINFOW si{sizeof si};
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(host.c_str(), zeile.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  CloseHandle(pi.hThread);
  ASSERT_TRUE(warteAuf(d / "pid.txt"));
  EXPECT_NE(test::lies(d / "aufruf.txt").find("--warte"), std::string::npos) << test::lies(d / "aufruf.txt");
  HANDLE helfer = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE,
                              static_cast<DWORD>(std::stoul(test::lies(d / "pid.txt"))));
  ASSERT_TRUE(helfer);
  EXPECT_EQ(WaitForSingleObject(helfer, 0), WAIT_TIMEOUT) << "the helper waits";
  // The request ends only once its helper is tied to the program.
  BOOL imJob = FALSE;
  // With no job named, the call asks whether the helper is in any job. The helper may write its id
  // before it has been put into one, so this looks again for up to 300 × 10 ms, about 3 seconds.
  // If the query fails the loop ends too, and imJob stays FALSE for the check below.
  for (int i = 0; i < 300 && IsProcessInJob(helfer, nullptr, &imJob) && !imJob; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(imJob);
  // Ended this way the host runs no code of its own any more, so the helper's end must come from
  // the system and not from an orderly exit. The wait is needed because the call does not itself
  // wait for the end.
  TerminateProcess(pi.hProcess, 1);
  WaitForSingleObject(pi.hProcess, 10000);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(WaitForSingleObject(helfer, 20000), WAIT_OBJECT_0) << "the helper ended with the program";
  TerminateProcess(helfer, 0);
  CloseHandle(helfer);

  // A helper that does not end is waited for only as long as the bound: the
  // request gives up while the helper still runs.
  fs::remove(pfad(d / "pid.txt"));
  EXPECT_FALSE(laufeErhoeht(zeuge, {}, 1s));
  // The earlier file was removed first, so the one found now holds the id of the second helper and
  // not of the one that has already ended.
  ASSERT_TRUE(warteAuf(d / "pid.txt"));
  HANDLE wartend = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(std::stoul(test::lies(d / "pid.txt"))));
  ASSERT_TRUE(wartend);
  EXPECT_EQ(WaitForSingleObject(wartend, 0), WAIT_TIMEOUT);
  TerminateProcess(wartend, 0);
  CloseHandle(wartend);
}
#endif

TEST(ObsProzess, MissingProgramFileIsNamed) {
  test::TempOrdner d;
  // The folder is not created, so the program file is missing. The message must name the full path
  // that was tried, not just the installation's folder.
  Installation i{.Art = InstallationsArt::normal, .Programm = d / "obs-studio"};
  test::SprachWert englisch(Sprache::en);
  auto r = StarteOBS(i);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text,
            "OBS was not found at " + verbinde({d / "obs-studio", "bin", "64bit", "obs64.exe"}) + ". Please start OBS yourself.");
}

#ifdef _WIN32
// The system's folder dialog in this process, answered through its window:
// the title as given, the chosen folder, and cancel as "".
TEST(Ordnerwahl, ChosenOrCancelled) {
  test::TempOrdner d;
  std::string gewaehlt = d / "OBS für Streams";
  fs::create_directory(pfad(gewaehlt));
  const std::string titel = "Ordner des portablen OBS wählen (darin liegen „bin“ und „config“)";
  for (int knopf : {IDOK, IDCANCEL}) {
    std::expected<std::string, Fehler> r;
    // The dialog keeps its thread busy until it is answered, so it runs in a second thread while
    // this one finds and operates it.
    std::thread zeigt([&] { r = ordnerDialog(titel); });
    HWND dialog = test::findeDialog(zuWide(titel));
    if (!dialog) {
      zeigt.detach();
      FAIL() << "no folder dialog showed";
    }
    if (knopf == IDOK) {
      std::wstring w = pfad(gewaehlt).wstring();
      DWORD_PTR ergebnis = 0;
      // The limit of 5000 ms keeps a dialog that does not respond from holding up the test.
      SendMessageTimeoutW(GetDlgItem(dialog, 0x480), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()), SMTO_BLOCK,
                          5000, &ergebnis);
    }
    test::druecke(dialog, knopf);
    // r is written by the other thread, so it may be read only after the join.
    zeigt.join();
    ASSERT_TRUE(r) << r.error().text;
    // The folder name contains an "ü", so this also checks that the path survives the way into
    // wide text and back. Cancelling is a success with an empty path, not an error.
    EXPECT_EQ(*r, knopf == IDOK ? gewaehlt : "");
  }
}
#else
// The folder dialog's stand-in here is zenity; a fake one on PATH answers.
TEST(Ordnerwahl, ChosenCancelledOrNoDialog) {
  test::TempOrdner d;
  // PATH holds nothing but the temporary folder, so a zenity installed on the machine is not
  // found. The first call comes before the fake is written and so meets no dialog program at all.
  test::UmgebungsWert path("PATH", d.pfad);
  test::SprachWert englisch(Sprache::en);
  auto keins = ordnerDialog("Titel");
  ASSERT_FALSE(keins);
  EXPECT_EQ(keins.error().text, "The folder picker could not be opened.");
  // The first script prints quotes and a line end: the line end has to go, while the quotes belong
  // to the folder's name and must stay. Exit code 1 is the user cancelling, which gives an empty
  // path and no error.
  const std::pair<std::string, std::string> faelle[] = {
      {"printf '/home/x/OBS für \"Streams\"\\n'; exit 0", "/home/x/OBS für \"Streams\""},
      {"exit 1", ""},
  };
  for (const auto& [skript, ordner] : faelle) {
    // Each round overwrites the script. It gets by with the shell's own printf and exit, since
    // PATH leads to no other programs.
    test::schreibe(d / "zenity", "#!/bin/sh\n" + skript + "\n");
    fs::permissions(pfad(d / "zenity"), fs::perms::owner_all);
    auto r = ordnerDialog("Ordner des portablen OBS wählen (darin liegen „bin“ und „config“)");
    ASSERT_TRUE(r) << skript;
    EXPECT_EQ(*r, ordner);
  }
}
#endif

}  // namespace
}  // namespace vantiro
