/*
 * Tests the requests that start an OBS and that pick a portable OBS's folder, calling their
 * handlers directly on an App. Portable OBS trees in a temporary folder take the place of real
 * ones, and scoped guards swap the process list and the folder dialog. Both requests meet in
 * app->zusatz, the added root folders: picking appends to it, while the start test fills it by
 * hand and names an entry by its settings folder. That test launches a real process, a fake
 * obs64.exe that records its call.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/app.h"
#include "app/obs.h"
#include "core/json.h"
#include "obs/installation.h"
#include "obs/steuerung.h"
#include "platform/ordner.h"
#include "platform/pfad.h"
#include "settings/ini.h"
#include "tests/support/obs_prozess.h"
#include "tests/support/dateien.h"
#include "tests/support/obs_baum.h"
#include "tests/support/schutz.h"

namespace vantiro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ObsAnfragen : ::testing::Test {
  test::TempOrdner d;
  test::SprachWert englisch{Sprache::en};
  // Points at a folder these tests never create, so an OBS installed on the machine stays out of
  // the list.
  test::UmgebungsWert ordner{"VANTIRODOCKS_ORDNER", d / "kein-obs"};
  // Declared last so that it is destroyed first, while the folder, language and environment it
  // runs under still stand.
  std::unique_ptr<App> app = NeueApp();

  std::expected<std::string, Fehler> starten(const std::string& koerper) {
    return obsStarten(*app, Anfrage{.methode = "POST", .pfad = "/api/obs-starten", .koerper = koerper});
  }
  std::string einstellungen(const std::string& wurzel) { return verbinde({wurzel, "config", "obs-studio"}); }
};

std::string fakeObs() { return verbinde({elternOrdner(*eigenesProgramm()), "fake-obs", "obs64.exe"}); }

TEST_F(ObsAnfragen, StartsTheChosenObsUnlessItRuns) {
  std::string wurzel = test::portablesObs(d / "Portables OBS", test::lies(fakeObs()));
  std::string exe = verbinde({wurzel, "bin", "64bit", "obs64.exe"});
  // The file was made from the fake's bytes alone, which carry no execute permission.
  fs::permissions(pfad(exe), fs::perms::owner_all, fs::perm_options::add);
  // A second OBS whose program file cannot run: starting it would fail.
  std::string laufend = test::portablesObs(d / "Laufendes OBS", "kein Programm");
  {
    std::lock_guard lock(app->zMu);
    app->zusatz = {wurzel, laufend};
  }

  // Two OBS are listed and the request names neither, so it is refused instead of one being
  // picked.
  auto keins = starten("{}");
  ASSERT_FALSE(keins);
  EXPECT_EQ(keins.error().text, "Please choose first which OBS should be set up.");

  {
    test::SlotWert<decltype(runningObsProcesses)> laeuft{
        runningObsProcesses, [&] { return std::vector<ProzessInfo>{{.pfad = verbinde({laufend, "bin", "64bit", "obs64.exe"})}}; }};
    auto r = starten("{\"ordner\":" + jsonString(einstellungen(laufend)) + "}");
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(*r, R"({"ok":true,"laeuftSchon":true})") << "already running: nothing is started, and the page is told";
  }

  // The clean-up below closes whatever laufendeObs() finds, so the test must stop here rather than
  // close an OBS it did not start.
  ASSERT_FALSE(test::obsLaeuft()) << "an obs64.exe runs already";
  // Closed at the end also when an assertion ends the test early.
  std::unique_ptr<void, void (*)(void*)> schliessen(this, [](void*) { (void)SchliesseOBS({{"", laufendeObs()}}, Vorhaben::einrichten); });
  auto r = starten("{\"ordner\":" + jsonString(einstellungen(wurzel)) + ",\"docks\":7}");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r, R"({"ok":true,"laeuftSchon":false})");
  std::string aufruf = verbinde({wurzel, "bin", "64bit", "aufruf.txt"});
  // The started program writes its record in its own time: wait up to 300 × 50 ms = 15 s.
  for (int i = 0; i < 300 && !fs::exists(pfad(aufruf)); ++i) std::this_thread::sleep_for(50ms);
  // Serves only to split the record into lines: the working folder, then the arguments.
  auto zeilen = iniAusInhalt("", test::lies(aufruf));
  ASSERT_TRUE(zeilen);
  ASSERT_EQ(zeilen->zeilen.size(), 2u) << test::lies(aufruf);
  EXPECT_EQ(pfad(zeilen->zeilen[0]), pfad(verbinde({wurzel, "bin", "64bit"}))) << "working folder";
  EXPECT_EQ(zeilen->zeilen[1], "--portable");
}

TEST_F(ObsAnfragen, PickingAPortableObsByAnyOfItsFolders) {
  std::string wurzel = test::portablesObs(d / "Über OBS");
  std::string gewaehlt;
  std::string beschreibung;
  // Captures by reference, so assigning gewaehlt before a request sets what the dialog returns
  // next.
  test::SlotWert<decltype(ordnerDialog)> dialog{ordnerDialog, [&](const std::string& b) -> std::expected<std::string, Fehler> {
                                                  beschreibung = b;
                                                  return gewaehlt;
                                                }};
  const std::string ordnerAntwort = "{\"ordner\":" + jsonString(einstellungen(wurzel)) + "}";
  // Parts below the root, joined one by one: {"bin", "64bit"} gives wurzel/bin/64bit, {} the root
  // itself. Every choice must lead to the same settings folder.
  for (const auto& teil : std::vector<std::vector<std::string>>{
           {}, {"bin", "64bit"}, {"bin", "64bit", "obs64.exe"}, {"config"}, {"config", "obs-studio"}}) {
    gewaehlt = wurzel;
    for (const auto& t : teil) gewaehlt = verbinde({gewaehlt, t});
    auto r = ordnerWaehlen(*app, Anfrage{});
    ASSERT_TRUE(r) << gewaehlt << ": " << r.error().text;
    EXPECT_EQ(*r, ordnerAntwort) << gewaehlt;
  }
  EXPECT_EQ(beschreibung, "Pick the folder of the portable OBS (it contains “bin” and “config”)");
  {
    std::lock_guard lock(app->zMu);
    // Each pick appends the root, not the folder chosen, and repeats are kept; installationen
    // still lists that OBS once.
    EXPECT_EQ(app->zusatz, std::vector<std::string>(5, wurzel));
  }
  auto liste = installationen(*app);
  ASSERT_EQ(liste.size(), 1u) << "listed once";
  EXPECT_EQ(pfad(liste[0].Ordner), pfad(einstellungen(wurzel)));

  // The parent of the portable OBS: a pick is not searched downwards.
  gewaehlt = d.pfad;
  auto keins = ordnerWaehlen(*app, Anfrage{});
  ASSERT_FALSE(keins);
  EXPECT_EQ(keins.error().text,
            "There is no portable OBS in this folder. Pick the folder that contains the subfolders “bin” and “config”.");
  gewaehlt = "";
  test::SprachWert deutsch{Sprache::de};
  // A cancel is a successful reply, not an error.
  auto abgebrochen = ordnerWaehlen(*app, Anfrage{});
  ASSERT_TRUE(abgebrochen);
  EXPECT_EQ(*abgebrochen, R"({"abgebrochen":true})");
  EXPECT_EQ(beschreibung, "Ordner des portablen OBS wählen (darin liegen „bin“ und „config“)");
  std::lock_guard lock(app->zMu);
  EXPECT_EQ(app->zusatz.size(), 5u) << "nothing added by a wrong folder or a cancel";
}

// The dialog's own error text reaches the caller unchanged.
TEST_F(ObsAnfragen, ADialogThatCannotOpenIsTheReply) {
  test::SlotWert<decltype(ordnerDialog)> dialog{ordnerDialog, [](const std::string&) -> std::expected<std::string, Fehler> {
                                                  return fehler("The folder picker could not be opened.");
                                                }};
  auto r = ordnerWaehlen(*app, Anfrage{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "The folder picker could not be opened.");
}

}  // namespace
}  // namespace vantiro
