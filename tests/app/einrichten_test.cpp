/*
 * Checks how a request body turns into work on one OBS installation: auftragAus reads the JSON,
 * waehle picks the folder, einrichten writes docks and entfernen takes them out again. Refusals
 * are compared by their full German text, so rewording a message breaks these tests. Installations
 * come from small portable trees in a temporary folder, which the tests add to the App's own list
 * one at a time, because the result depends on how many there are.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/einrichten.h"
#include "core/json.h"
#include "core/sprache.h"
#include "obs/installation.h"
#include "platform/pfad.h"
#include "platform/vergleich.h"
#include "plugin/release.h"
#include "tests/support/dateien.h"
#include "tests/support/dienst.h"
#include "tests/support/obs_baum.h"
#include "tests/support/schutz.h"

namespace vantiro {
namespace {

namespace fs = std::filesystem;

TEST(Vergleich, WithoutRegardToCase) {
  // Folding covers letters beyond ASCII but maps one character to one, so "straße" does not equal
  // "STRASSE". A trailing blank counts, and bytes that are not valid UTF-8 still compare: \xff
  // equals itself but not \xfe.
  const std::tuple<const char*, const char*, bool> faelle[] = {
      {"C:\\OBS-Studio", "c:\\obs-studio", true}, {"D:\\ÜBER OBS", "d:\\über obs", true},
      {"Σ", "σ", true}, {"ПРОБА", "проба", true}, {"straße", "STRASSE", false},
      {"obs", "obs ", false}, {"\xff", "\xff", true}, {"\xff", "\xfe", false},
  };
  for (const auto& [a, b, gleich] : faelle) EXPECT_EQ(gleichOhneGross(a, b), gleich) << a << " / " << b;
}

// Members are built in this order and destroyed in reverse, so the App comes last: the language,
// variables and replaced functions are in place before it exists and until it is gone.
struct Auftraege : ::testing::Test {
  test::TempOrdner d;
  test::SprachWert deutsch{Sprache::de};
  // Nothing creates this folder, so a test starts with no installation until it calls portabel.
  test::UmgebungsWert ordner{"VANTIRODOCKS_ORDNER", d / "kein-obs"};
  test::UmgebungsWert daten{"VANTIRODOCKS_DATEN", d / "Daten"};
  test::SlotWert<decltype(fetchPluginRelease)> release{fetchPluginRelease, [] { return std::optional<PluginStand>(); }};
  test::SlotWert<decltype(runningObsProcesses)> laufend{runningObsProcesses, [] { return std::vector<ProzessInfo>(); }};
  std::unique_ptr<App> app = NeueApp();

  // A portable OBS 31 with a settings file, added as the folder picker would.
  std::string portabel(const std::string& name) {
    std::string wurzel = test::portablesObs(d / name);
    std::string o = verbinde({wurzel, "config", "obs-studio"});
    test::schreibe(verbinde({o, "global.ini"}), "[General]\n");
    test::schreibe(verbinde({o, "user.ini"}), "[BasicWindow]\n");
    fs::create_directories(pfad(verbinde({o, "logs"})));
    test::schreibe(verbinde({o, "logs", "a.txt"}), "09:01:10.123: OBS 31.0.2 (64-bit, windows)\n");
    std::lock_guard lock(app->zMu);
    // The list takes the root folder, while the caller gets the settings folder below it, which is
    // what waehle reports as Ordner.
    app->zusatz.push_back(wurzel);
    return o;
  }
  std::expected<std::string, Fehler> einrichtenMit(const std::string& koerper) {
    return einrichten(*app, Anfrage{.methode = "POST", .pfad = "/api/einrichten", .koerper = koerper});
  }
};

TEST_F(Auftraege, ChoosingTheInstallation) {
  auto keins = waehle(*app, "");
  ASSERT_FALSE(keins);
  EXPECT_EQ(keins.error().text, "Auf diesem PC wurde kein OBS gefunden. Installiere OBS und starte es einmal, dann klappt es hier.");
  std::string erstes = portabel("Über OBS");
  auto einzig = waehle(*app, "");
  ASSERT_TRUE(einzig);
  EXPECT_EQ(einzig->second.Ordner, erstes);
  portabel("Zweites OBS");
  auto zwei = waehle(*app, "");
  ASSERT_FALSE(zwei);
  EXPECT_EQ(zwei.error().text, "Bitte wähle zuerst, welches OBS eingerichtet werden soll.");
  std::string gross = erstes;
  // Only the case changes, "Über OBS" to "ÜBER obs"; the result must still carry the spelling
  // first found.
  gross.replace(gross.find("Über OBS"), std::string("Über OBS").size(), "ÜBER obs");
  auto gewaehlt = waehle(*app, gross);
  ASSERT_TRUE(gewaehlt) << gross;
  EXPECT_EQ(gewaehlt->second.Ordner, erstes);
  // The full list comes back even when one entry was chosen.
  EXPECT_EQ(gewaehlt->first.size(), 2u);
}

TEST_F(Auftraege, SetUpNeedsAConnectionAndATickedDock) {
  auto ohne = einrichtenMit(R"({"docks":["feed"]})");
  ASSERT_FALSE(ohne);
  EXPECT_EQ(ohne.error().text, "Bitte verbinde das Programm zuerst mit Vantiro.");
  app->verbindung = std::make_shared<const Verbindung>(Verbindung{"k", {{"feed", "Feed", test::dockAdresse("feed")}}});
  // An unknown id and one in the wrong case, a text instead of a list, and broken JSON all count
  // as no dock. No OBS exists yet, so this check comes before the choice of installation.
  for (const char* koerper : {R"({"docks":["chat","FEED"]})", R"({"docks":"feed"})", "kaputt"}) {
    auto r = einrichtenMit(koerper);
    ASSERT_FALSE(r) << koerper;
    EXPECT_EQ(r.error().text, "Wähle mindestens ein Dock aus.") << koerper;
  }
  std::string o = portabel("OBS");
  // One known id is enough; the unknown one does not fail the request.
  auto r = einrichtenMit(R"({"docks":["feed","unbekannt"],"schliessen":"ja"})");
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_NE(r->find("\"weg\":\"docks\""), std::string::npos) << *r;
  EXPECT_NE(r->find("\"ordner\":" + jsonString(o)), std::string::npos) << *r;

  // Removal needs neither a connection nor docks.
  app->verbindung = nullptr;
  auto weg = entfernen(*app, Anfrage{.koerper = "{}"});
  ASSERT_TRUE(weg) << weg.error().text;
  EXPECT_NE(weg->find("\"weg\":\"entfernt\""), std::string::npos) << *weg;
}

TEST_F(Auftraege, ReadingTheBody) {
  Auftrag a = auftragAus(R"({"Ordner":"C:\\OBS","docks":["feed",3,"chat"],"schliessen":true,"keinStream":"ja"})");
  EXPECT_EQ(a.Ordner, "C:\\OBS");
  EXPECT_EQ(a.Docks, std::vector<std::string>{}) << "a list that is not all texts is of the wrong type";
  EXPECT_EQ(auftragAus(R"({"docks":["feed","chat"]})").Docks, (std::vector<std::string>{"feed", "chat"}));
  EXPECT_TRUE(a.Schliessen);
  EXPECT_FALSE(a.KeinStream);
  // Valid JSON that is not an object gives the defaults, not an error.
  Auftrag leer = auftragAus("[1,2]");
  EXPECT_TRUE(leer.Ordner.empty() && leer.Docks.empty() && !leer.Schliessen && !leer.KeinStream);
}

}  // namespace
}  // namespace vantiro
