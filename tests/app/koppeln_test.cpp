#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "core/konfig.h"
#include "core/sprache.h"
#include "platform/https.h"
#include "platform/pfad.h"
#include "service/dienst.h"
#include "service/verbindung.h"
#include "tests/support/dateien.h"

namespace vantiro {
namespace {

using namespace std::chrono_literals;

void steuer(const std::string& pfad) {
  auto r = https({.methode = "POST", .adresse = std::string(dienstAdresse) + pfad, .mitKoerper = true});
  ASSERT_TRUE(r) << r.error();
}

// Pairing through the application state against the service stand-in, with
// the waiting times shortened.
struct Koppeln : ::testing::Test {
  test::TempOrdner d;
  std::mutex m;
  std::vector<std::string> geoeffnet;
  decltype(openInBrowser) altOeffne = openInBrowser;
  KoppelZeiten altZeiten = koppelZeiten;
  std::unique_ptr<App> app;

  void SetUp() override {
    test::setzeUmgebung("VANTIRODOCKS_KONFIG", d.pfad.c_str());
    openInBrowser = [this](const std::string& a) {
      std::lock_guard l(m);
      geoeffnet.push_back(a);
    };
    koppelZeiten = {.wiederverwenden = 1500ms, .grenze = 3s, .pause = 50ms};
    steuer("/steuer/modus?m=");
    app = NeueApp();
    setzeSprachwert(Sprache::de);
  }
  void TearDown() override {
    trennen(*app, {});  // ends any wait task at its next pause
    std::this_thread::sleep_for(100ms);
    test::setzeUmgebung("VANTIRODOCKS_KONFIG", nullptr);
    openInBrowser = altOeffne;
    koppelZeiten = altZeiten;
  }
  rapidjson::Document status() {
    rapidjson::Document doc;
    doc.Parse(stand(*app, {}).value().c_str());
    return doc;
  }
  std::string code() {
    std::lock_guard l(app->zMu);
    return app->koppel ? app->koppel->code : "";
  }
  // Waits until the pairing is no longer "wartet".
  rapidjson::Document ende() {
    for (int i = 0; i < 200; ++i) {
      auto s = status();
      if (std::string(s["koppeln"].GetString()) != "wartet") return s;
      std::this_thread::sleep_for(20ms);
    }
    return status();
  }
};

TEST_F(Koppeln, ConfirmedPairingBecomesTheSavedConnection) {
  ASSERT_TRUE(verbinden(*app, {}));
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
  s = ende();
  EXPECT_STREQ(s["koppeln"].GetString(), "");
  EXPECT_STREQ(s["kennwort"].GetString(), "");
  EXPECT_STREQ(s["kanal"].GetString(), "Kanal & <Freunde>");
  ASSERT_EQ(s["docks"].Size(), 2u);
  EXPECT_FALSE(s["docks"][0].HasMember("url"));
  auto gespeichert = LadeVerbindung();
  ASSERT_TRUE(gespeichert);
  EXPECT_EQ(gespeichert->docks[0].url, std::string(dienstAdresse) + "/dock/feed?k=1&t=2");
  EXPECT_NE(test::lies(verbindungsDatei()).find("k=1\\u0026t=2"), std::string::npos);

  ASSERT_TRUE(trennen(*app, {}));
  EXPECT_FALSE(status().HasMember("kanal"));
  EXPECT_FALSE(std::filesystem::exists(pfad(verbindungsDatei())));
}

TEST_F(Koppeln, AfterTheReuseWindowANewPairing) {
  ASSERT_TRUE(verbinden(*app, {}));
  std::string erster = code();
  std::this_thread::sleep_for(1600ms);
  ASSERT_TRUE(verbinden(*app, {}));
  EXPECT_NE(code(), erster);
  std::lock_guard l(m);
  ASSERT_EQ(geoeffnet.size(), 2u);
  EXPECT_NE(geoeffnet[0], geoeffnet[1]);
}

TEST_F(Koppeln, DisconnectDuringTheWait) {
  ASSERT_TRUE(verbinden(*app, {}));
  std::string c = code();
  ASSERT_TRUE(trennen(*app, {}));
  auto s = status();
  EXPECT_STREQ(s["koppeln"].GetString(), "");
  EXPECT_STREQ(s["kennwort"].GetString(), "");
  steuer("/steuer/koppel?code=" + c + "&zustand=fertig");
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(status().HasMember("kanal")) << "a later confirmation has no effect";
  EXPECT_FALSE(LadeVerbindung());
}

TEST_F(Koppeln, OutcomesOtherThanSuccess) {
  const std::pair<std::string, std::string> faelle[] = {{"ablauf", "abgelaufen"}, {"fremd", "fehler"}};
  for (const auto& [zustand, stat] : faelle) {
    ASSERT_TRUE(verbinden(*app, {}));
    steuer("/steuer/koppel?code=" + code() + "&zustand=" + zustand);
    auto s = ende();
    EXPECT_STREQ(s["koppeln"].GetString(), stat.c_str()) << zustand;
    EXPECT_FALSE(s.HasMember("kanal"));
    if (stat == "fehler")
      EXPECT_STREQ(s["koppelText"].GetString(),
                   "Vantiro hat eine unerwartete Antwort geschickt. Bitte lade das Programm neu von Vantiro.");
  }
  // Never confirmed: over when the wait limit has passed.
  ASSERT_TRUE(verbinden(*app, {}));
  std::this_thread::sleep_for(500ms);
  EXPECT_STREQ(status()["koppeln"].GetString(), "wartet") << "still waiting within the limit";
  std::this_thread::sleep_for(3000ms);
  EXPECT_STREQ(status()["koppeln"].GetString(), "abgelaufen");
}

TEST_F(Koppeln, FailedStartChangesNothing) {
  steuer("/steuer/modus?m=429");
  setzeSprachwert(Sprache::en);
  auto r = verbinden(*app, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Too many attempts in a row. Wait a minute and click again.");
  EXPECT_STREQ(status()["koppeln"].GetString(), "");
  std::lock_guard l(m);
  EXPECT_TRUE(geoeffnet.empty());
}

}  // namespace
}  // namespace vantiro
