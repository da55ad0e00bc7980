#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <mutex>

#include "app/app.h"
#include "app/koppeln.h"
#include "core/konfig.h"
#include "core/sprache.h"
#include "platform/https.h"
#include "platform/pfad.h"
#include "service/dienst.h"
#include "service/verbindung.h"
#include "tests/support/dateien.h"
#include "tests/support/dienst.h"
#include "tests/support/schutz.h"

namespace vantiro {
namespace {

using namespace std::chrono_literals;

void steuer(const std::string& pfad) { test::steuere("POST", pfad); }

// Pairing through the application state against the service stand-in, on a
// clock that moves only when the test moves it.
struct Koppeln : ::testing::Test {
  test::TempOrdner d;
  test::UmgebungsWert konfig{"VANTIRODOCKS_KONFIG", d.pfad};
  test::SprachWert deutsch{Sprache::de};
  std::mutex m;
  std::vector<std::string> geoeffnet;
  test::SlotWert<decltype(openInBrowser)> oeffne{openInBrowser, [this](const std::string& a) -> std::expected<void, Fehler> {
                                                   std::lock_guard l(m);
                                                   geoeffnet.push_back(a);
                                                   return {};
                                                 }};
  // Shared with the App, so the test can move the very clock its background task sleeps on.
  std::shared_ptr<Uhr> uhr = std::make_shared<Uhr>();
  std::unique_ptr<App> app;  // ends (and waits for its tasks) before the guards above

  void SetUp() override {
    // The clock is stopped before the App gets it, so no real time can slip into a pairing.
    stelleVonHand(*uhr);
    steuer("/steuer/modus?m=");
    app = NeueApp(uhr);
  }
  rapidjson::Document status() {
    rapidjson::Document doc;
    // If the status request fails, value() throws and the test fails there instead of going on
    // with an empty document.
    doc.Parse(stand(*app, {}).value().c_str());
    return doc;
  }
  // Empty when there is no pairing, so a test that disconnects has to fetch the code beforehand.
  std::string code() {
    std::lock_guard l(app->zMu);
    return app->koppel ? app->koppel->code : "";
  }
  // Moves the clock to or past the end of a pause and waits until the wait
  // task has come round to its next pause, or has ended.
  void vor(Dauer d) {
    // Read before the clock moves: the task may come round at once, and a count taken later would
    // wait for a round that has already passed.
    size_t n = runden(*uhr);
    stelleVor(*uhr, d);
    // Gives up after about 30 s of real time (3000 waits of 10 ms) without an error of its own;
    // the caller's next check then fails. A task that ends will not pause again, so the count of
    // running tasks is the second way out.
    for (int i = 0; i < 3000 && runden(*uhr) == n; ++i) {
      std::unique_lock l(app->aufgabenMu);
      if (app->aufgabenEnde.wait_for(l, 10ms, [&] { return app->aufgaben == 0; })) return;
    }
  }
};

TEST_F(Koppeln, ConfirmedPairingBecomesTheSavedConnection) {
  ASSERT_TRUE(verbinden(*app, {}));
  ASSERT_TRUE(warteAufRunde(*uhr, 1));
  auto s = status();
  EXPECT_STREQ(s["koppeln"].GetString(), "wartet");
  std::string kennwort = s["kennwort"].GetString();
  EXPECT_FALSE(kennwort.empty());
  EXPECT_EQ(std::string(s["adresse"].GetString()), std::string(dienstAdresse) + "/obs/verbinden?code=" + code());

  // Within the reuse window: the same page again, no new pairing.
  ASSERT_TRUE(verbinden(*app, {}));
  EXPECT_EQ(std::string(status()["kennwort"].GetString()), kennwort);
  {
    std::lock_guard l(m);
    ASSERT_EQ(geoeffnet.size(), 2u);
    EXPECT_EQ(geoeffnet[0], geoeffnet[1]);
  }

  steuer("/steuer/koppel?code=" + code() + "&zustand=fertig");
  // Uses stelleVor and not vor, because no new round follows and vor would sit out its whole 30 s.
  // The 1 ms after it completes the 2000 ms.
  stelleVor(*uhr, 1999ms);  // short of the pause: the task sleeps on
  EXPECT_STREQ(status()["koppeln"].GetString(), "wartet") << "the first poll comes 2 s after the start";
  vor(1ms);
  s = status();
  EXPECT_STREQ(s["koppeln"].GetString(), "");
  EXPECT_STREQ(s["kennwort"].GetString(), "");
  EXPECT_STREQ(s["kanal"].GetString(), "Kanal & <Freunde>");
  ASSERT_EQ(s["docks"].Size(), 2u);
  // The status leaves out the dock addresses; the full address is looked up in the saved
  // connection instead.
  EXPECT_FALSE(s["docks"][0].HasMember("url"));
  auto gespeichert = LadeVerbindung();
  ASSERT_TRUE(gespeichert);
  EXPECT_EQ(gespeichert->docks[0].url, std::string(dienstAdresse) + "/dock/feed?k=1&t=2");
  // In the file the ampersand is escaped, while loading it gives back the plain character, as the
  // check before shows.
  EXPECT_NE(test::lies(verbindungsDatei()).find("k=1\\u0026t=2"), std::string::npos);

  ASSERT_TRUE(trennen(*app, {}));
  EXPECT_FALSE(status().HasMember("kanal"));
  EXPECT_FALSE(std::filesystem::exists(pfad(verbindungsDatei())));
}

TEST_F(Koppeln, AfterTheReuseWindowANewPairing) {
  ASSERT_TRUE(verbinden(*app, {}));
  std::string erster = code();
  ASSERT_TRUE(warteAufRunde(*uhr, 1));
  // One jump ends the pause due at 2 s, and the task then pauses from 539 s until 541 s.
  vor(539s);
  ASSERT_TRUE(verbinden(*app, {}));
  EXPECT_EQ(code(), erster) << "539 s: still the same pairing";
  // Lands exactly on 540 s, which shows that the reuse window no longer includes its end.
  stelleVor(*uhr, 1s);  // short of the next pause at 541 s
  ASSERT_TRUE(verbinden(*app, {}));
  EXPECT_NE(code(), erster) << "540 s: a new pairing";
  std::lock_guard l(m);
  ASSERT_EQ(geoeffnet.size(), 3u);
  EXPECT_EQ(geoeffnet[0], geoeffnet[1]);
  EXPECT_NE(geoeffnet[1], geoeffnet[2]);
}

TEST_F(Koppeln, DisconnectDuringTheWait) {
  ASSERT_TRUE(verbinden(*app, {}));
  // Kept now, since code() returns an empty text once the pairing is gone.
  std::string c = code();
  ASSERT_TRUE(warteAufRunde(*uhr, 1));
  ASSERT_TRUE(trennen(*app, {}));
  auto s = status();
  EXPECT_STREQ(s["koppeln"].GetString(), "");
  EXPECT_STREQ(s["kennwort"].GetString(), "");
  steuer("/steuer/koppel?code=" + c + "&zustand=fertig");
  vor(2s);  // the wait task sees that its pairing is gone and ends
  {
    // Waits until no task is left, so that the checks below cannot pass merely because a late
    // answer is still on its way.
    std::unique_lock l(app->aufgabenMu);
    ASSERT_TRUE(app->aufgabenEnde.wait_for(l, 30s, [&] { return app->aufgaben == 0; }));
  }
  EXPECT_FALSE(status().HasMember("kanal")) << "a later confirmation has no effect";
  EXPECT_FALSE(LadeVerbindung());
}

TEST_F(Koppeln, OutcomesOtherThanSuccess) {
  const std::pair<std::string, std::string> faelle[] = {{"ablauf", "abgelaufen"}, {"fremd", "fehler"}};
  for (const auto& [zustand, stat] : faelle) {
    size_t n = runden(*uhr);
    ASSERT_TRUE(verbinden(*app, {}));
    ASSERT_TRUE(warteAufRunde(*uhr, n + 1));
    steuer("/steuer/koppel?code=" + code() + "&zustand=" + zustand);
    vor(2s);
    auto s = status();
    EXPECT_STREQ(s["koppeln"].GetString(), stat.c_str()) << zustand;
    EXPECT_FALSE(s.HasMember("kanal"));
    if (stat == "fehler")
      EXPECT_STREQ(s["koppelText"].GetString(),
                   "Vantiro hat gerade nicht richtig geantwortet. Versuch es in ein paar Minuten nochmal.");
  }
  // Never confirmed: over when the wait limit has passed.
  size_t n = runden(*uhr);
  ASSERT_TRUE(verbinden(*app, {}));
  ASSERT_TRUE(warteAufRunde(*uhr, n + 1));
  for (int i = 0; i < 299; ++i) vor(2s);
  EXPECT_STREQ(status()["koppeln"].GetString(), "wartet") << "still waiting within the limit";
  vor(2s);
  EXPECT_STREQ(status()["koppeln"].GetString(), "abgelaufen");
}

// The pairing's error is made in the background, where no page's language is
// at hand (the process-wide one is German here): each page reads it in its
// own, one after the other.
TEST_F(Koppeln, TheBackgroundErrorReadsInTheLanguageOfEachPage) {
  ASSERT_TRUE(verbinden(*app, {}));
  ASSERT_TRUE(warteAufRunde(*uhr, 1));
  steuer("/steuer/koppel?code=" + code() + "&zustand=fremd");
  vor(2s);
  const std::pair<const char*, const char*> faelle[] = {
      {"en", "Vantiro did not answer properly just now. Try again in a few minutes."},
      {"de", "Vantiro hat gerade nicht richtig geantwortet. Versuch es in ein paar Minuten nochmal."},
  };
  for (const auto& [kopf, text] : faelle) {
    Antwort r = api(*app, stand, Anfrage{"GET", "/api/stand", "", {{"X-Fenster", app->token}, {"X-Sprache", kopf}}});
    rapidjson::Document d;
    d.Parse(r.koerper.c_str());
    ASSERT_TRUE(d.IsObject()) << r.koerper;
    EXPECT_STREQ(d["koppeln"].GetString(), "fehler") << kopf;
    EXPECT_STREQ(d["koppelText"].GetString(), text) << kopf;
  }
}

TEST_F(Koppeln, FailedStartChangesNothing) {
  // Makes the service refuse the start as HTTP does for too many requests.
  steuer("/steuer/modus?m=429");
  test::SprachWert englisch(Sprache::en);
  auto r = verbinden(*app, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Too many attempts in a row. Wait a minute and click again.");
  EXPECT_STREQ(status()["koppeln"].GetString(), "");
  std::lock_guard l(m);
  EXPECT_TRUE(geoeffnet.empty());
}

// The opener's own reason (a tool's exit code) stays out of the answer: the
// page shows the address to open by hand.
TEST_F(Koppeln, ABrowserThatCannotOpenIsReportedAndThePairingWaits) {
  test::SlotWert<decltype(openInBrowser)> kaputt{
      openInBrowser, [](const std::string&) -> std::expected<void, Fehler> { return fehler("kein Browser"); }};
  auto r = verbinden(*app, {});
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(*r, "{\"ok\":true,\"browser\":false}");
  EXPECT_STREQ(status()["koppeln"].GetString(), "wartet") << "the status offers the address instead";
  // The second click reuses the pairing, with the same answer.
  EXPECT_EQ(verbinden(*app, {}).value_or(""), "{\"ok\":true,\"browser\":false}");
}

TEST_F(Koppeln, AFailedDeleteKeepsTheConnection) {
  ASSERT_TRUE(verbinden(*app, {}));
  ASSERT_TRUE(warteAufRunde(*uhr, 1));
  steuer("/steuer/koppel?code=" + code() + "&zustand=fertig");
  vor(2s);
  ASSERT_STREQ(status()["kanal"].GetString(), "Kanal & <Freunde>");
  // A folder with content where the file was: it cannot be deleted.
  std::filesystem::remove(pfad(verbindungsDatei()));
  // A folder that is not empty cannot be removed like a file, which makes the delete fail on any
  // system and without changing permissions.
  std::filesystem::create_directories(pfad(verbindungsDatei()) / "drin");
  auto r = trennen(*app, {});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("Die gespeicherte Verbindung ließ sich nicht löschen"), std::string::npos) << r.error().text;
  // The cause is carried apart from the sentence shown to the user.
  EXPECT_FALSE(r.error().grund.empty());
  EXPECT_STREQ(status()["kanal"].GetString(), "Kanal & <Freunde>") << "still connected, as the file says";
}

}  // namespace
}  // namespace vantiro
