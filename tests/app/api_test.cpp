#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <future>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "app/app.h"
#include "core/json.h"
#include "core/sprache.h"
#include "obs/portable.h"
#include "obs/steuerung.h"
#include "platform/pfad.h"
#include "tests/support/dateien.h"
#include "tests/support/http.h"
#include "tests/support/schutz.h"

namespace vantiro {
namespace {

using test::hole;

// One running interface for the whole suite, as the program has one.
class Api : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // No installed OBS, and a search that waits until a test lets it go.
    test::setzeUmgebung("VANTIRODOCKS_ORDNER", (ordner_->pfad + "/kein-obs").c_str());
    alteWurzeln_ = portableSearchRoots;
    portableSearchRoots = [] { return suchErgebnis_.get(); };
    app_ = NeueApp().release();
    auto adresse = Starte(*app_, "0");
    ASSERT_TRUE(adresse.has_value()) << adresse.error().text;
    port_ = test::zerlegeAdresse(*adresse).first;
  }
  test::SprachWert sprachSchutz{sprache()};
  void SetUp() override {
    std::lock_guard lock(app_->zMu);
    app_->verbindung = nullptr;
    app_->koppel = nullptr;
    app_->koppelStat = KoppelStatus::keiner;
    app_->koppelText = {};
  }
  static test::Kopf mitToken(test::Kopf extra = {}) {
    extra.emplace_back("X-Fenster", app_->token);
    return extra;
  }
  static rapidjson::Document status() {
    auto r = hole(port_, "/api/stand", mitToken());
    EXPECT_EQ(r.status, 200);
    rapidjson::Document d;
    d.Parse(r.koerper.c_str());
    EXPECT_FALSE(d.HasParseError()) << r.koerper;
    return d;
  }
  static void TearDownTestSuite() {
    test::setzeUmgebung("VANTIRODOCKS_ORDNER", nullptr);
    portableSearchRoots = alteWurzeln_;
  }
  static App* app_;
  static int port_;
  static test::TempOrdner* ordner_;
  static std::promise<std::vector<std::string>> suchStart_;
  static std::shared_future<std::vector<std::string>> suchErgebnis_;
  static std::function<std::vector<std::string>()> alteWurzeln_;
};
App* Api::app_ = nullptr;
int Api::port_ = 0;
test::TempOrdner* Api::ordner_ = new test::TempOrdner;
std::promise<std::vector<std::string>> Api::suchStart_;
std::shared_future<std::vector<std::string>> Api::suchErgebnis_ = suchStart_.get_future().share();
std::function<std::vector<std::string>()> Api::alteWurzeln_;

TEST(Token, Is32LowercaseHexDigitsAndNewPerApp) {
  auto a = NeueApp(), b = NeueApp();
  EXPECT_TRUE(std::regex_match(a->token, std::regex("[0-9a-f]{32}"))) << a->token;
  EXPECT_NE(a->token, b->token);
}

// The user's browser gets a code instead of the token: good once, only
// shortly after it was made, and gone after a wrong try; each new address
// makes a new code. The window's address keeps the token.
TEST(Token, TheBrowsersCodeIsGoodForOneExchangeWithinItsTime) {
  auto app = NeueApp();
  stelleVonHand(*app->uhr);
  const std::string fenster = "http://127.0.0.1:1/#" + app->token;
  auto code = [](const std::string& adresse) { return adresse.substr(adresse.find("#c=") + 3); };
  auto tausche = [&](const std::string& c) {
    Anfrage a;
    a.koerper = "{\"code\":\"" + c + "\"}";
    return einloesen(*app, a);
  };
  std::string adresse = browserAdresse(*app, fenster);
  EXPECT_TRUE(std::regex_match(adresse, std::regex(R"(http://127\.0\.0\.1:1/#c=[0-9a-f]{32})"))) << adresse;
  EXPECT_EQ(adresse.find(app->token), std::string::npos) << "the token never stands in it";
  auto erste = tausche(code(adresse));
  ASSERT_TRUE(erste);
  EXPECT_EQ(*erste, "{\"token\":\"" + app->token + "\"}");
  EXPECT_FALSE(tausche(code(adresse))) << "a second load";
  adresse = browserAdresse(*app, fenster);
  stelleVor(*app->uhr, std::chrono::minutes(2) + std::chrono::seconds(1));
  EXPECT_FALSE(tausche(code(adresse))) << "past its time";
  adresse = browserAdresse(*app, fenster, std::chrono::minutes(15));
  stelleVor(*app->uhr, std::chrono::minutes(14));
  EXPECT_FALSE(tausche(std::string(32, '0'))) << "a wrong code";
  EXPECT_FALSE(tausche(code(adresse))) << "and the right one after a wrong try";
  EXPECT_FALSE(tausche("")) << "no code";
}

TEST_F(Api, RefusesMissingWrongOrUpperCasedTokenWithoutTouchingState) {
  std::string gross = app_->token;
  for (auto& c : gross) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_NE(gross, app_->token) << "token without letters";
  const test::Kopf faelle[] = {
      {},
      {{"X-Fenster", ""}},
      {{"X-Fenster", gross}},
      {{"X-Fenster", app_->token.substr(1)}},
      {{"X-Fenster", app_->token + "0"}},
      {{"X-Fenster", std::string(32, '0')}},
  };
  setzeSprachwert(Sprache::de);
  Zeitpunkt vorher = letzterKontakt(*app_);
  for (auto kopf : faelle) {
    kopf.emplace_back("X-Sprache", "en");
    for (const char* methode : {"GET", "POST"}) {
      auto r = hole(port_, "/api/stand", kopf, methode);
      EXPECT_EQ(r.status, 403);
      EXPECT_EQ(r.koerper, "nein\n");
    }
  }
  EXPECT_EQ(sprache(), Sprache::de);
  EXPECT_EQ(letzterKontakt(*app_), vorher);
}

TEST_F(Api, StatusReplyIsJsonWithLineEndAndNoStore) {
  Zeitpunkt vorher = letzterKontakt(*app_);
  for (const char* methode : {"GET", "POST", "PUT"}) {
    auto r = hole(port_, "/api/stand?x=1", mitToken(), methode);
    EXPECT_EQ(r.status, 200) << methode;
    EXPECT_EQ(r.typ, "application/json; charset=utf-8");
    EXPECT_EQ(r.cache, "no-store");
    ASSERT_FALSE(r.koerper.empty());
    EXPECT_EQ(r.koerper.back(), '\n');
  }
  EXPECT_GT(letzterKontakt(*app_), vorher);
}

TEST_F(Api, StatusWithoutConnection) {
  auto d = status();
  EXPECT_STREQ(d["version"].GetString(), "0.1.0");
  EXPECT_TRUE(d["installationen"].IsNull() || d["sucheFertig"].GetBool());
  EXPECT_STREQ(d["koppeln"].GetString(), "");
  EXPECT_STREQ(d["koppelText"].GetString(), "");
  EXPECT_STREQ(d["kennwort"].GetString(), "");
  EXPECT_STREQ(d["adresse"].GetString(), "");
  EXPECT_FALSE(d["update"].GetBool());
  EXPECT_FALSE(d.HasMember("kanal"));
  EXPECT_FALSE(d.HasMember("docks"));
}

TEST_F(Api, PortableSearchFindsJoinTheStatus) {
  EXPECT_FALSE(status()["sucheFertig"].GetBool()) << "the search has not run yet";
  std::string wurzel = ordner_->pfad + "/Desktop/OBS portabel";
  std::filesystem::create_directories(pfad(wurzel + "/config/obs-studio"));
  std::filesystem::create_directories(pfad(wurzel + "/bin/64bit"));
  test::schreibe(wurzel + "/bin/64bit/obs64.exe", "");
  test::schreibe(wurzel + "/portable_mode.txt", "");
  suchStart_.set_value({ordner_->pfad + "/Desktop"});
  rapidjson::Document d;
  for (int i = 0; i < 1500; ++i) {  // up to 30 s
    d = status();
    // The list is made before the state is read, so it may trail one poll.
    if (d["sucheFertig"].GetBool() && d["installationen"].IsArray()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(d["sucheFertig"].GetBool());
  ASSERT_TRUE(d["installationen"].IsArray());
  ASSERT_EQ(d["installationen"].Size(), 1u);
  EXPECT_STREQ(d["installationen"][0]["art"].GetString(), "portable");
  EXPECT_EQ(pfad(d["installationen"][0]["programm"].GetString()), pfad(wurzel));
}

TEST_F(Api, StatusShowsConnectionAndWaitingPairing) {
  {
    std::lock_guard lock(app_->zMu);
    app_->verbindung = std::make_shared<Verbindung>(Verbindung{
        "Kanal <&> \"x\"",
        {{"feed", "Aktivität", "https://vantiro.de/dock/feed?k=1&t=2"}, {"chat", "Chat", "https://vantiro.de/dock/chat"}}});
    app_->koppel = std::make_shared<Koppel>(Koppel{"c0de", "geheim", "Tiger", "https://vantiro.de/obs/verbinden?code=c0de"});
    app_->koppelStat = KoppelStatus::wartet;
    app_->update = std::make_shared<Stand>(Stand{"0.2.0", std::string(64, 'a')});
  }
  auto r = hole(port_, "/api/stand", mitToken());
  EXPECT_EQ(r.koerper.find("geheim"), std::string::npos) << "the pairing secret never reaches the page";
  EXPECT_EQ(r.koerper.find("dock/feed"), std::string::npos) << "dock addresses never reach the page";
  EXPECT_NE(r.koerper.find(R"("Kanal \u003c\u0026\u003e \"x\"")"), std::string::npos) << r.koerper;
  auto d = status();
  EXPECT_STREQ(d["kanal"].GetString(), "Kanal <&> \"x\"");
  ASSERT_EQ(d["docks"].Size(), 2u);
  EXPECT_STREQ(d["docks"][0]["id"].GetString(), "feed");
  EXPECT_STREQ(d["docks"][0]["titel"].GetString(), "Aktivität");
  EXPECT_FALSE(d["docks"][0].HasMember("url"));
  EXPECT_STREQ(d["docks"][1]["id"].GetString(), "chat");
  EXPECT_STREQ(d["koppeln"].GetString(), "wartet");
  EXPECT_STREQ(d["kennwort"].GetString(), "Tiger");
  EXPECT_STREQ(d["adresse"].GetString(), "https://vantiro.de/obs/verbinden?code=c0de");
  EXPECT_TRUE(d["update"].GetBool());

  // Once the wait has ended, code word and address are gone again.
  {
    std::lock_guard lock(app_->zMu);
    app_->koppelStat = KoppelStatus::fehler;
    app_->koppelText = {"Der Dienst antwortet nicht.", "The service does not answer."};
    app_->update = nullptr;
  }
  setzeSprachwert(Sprache::de);  // the status below names no language
  d = status();
  EXPECT_STREQ(d["koppeln"].GetString(), "fehler");
  EXPECT_STREQ(d["koppelText"].GetString(), "Der Dienst antwortet nicht.");
  EXPECT_STREQ(d["kennwort"].GetString(), "");
  EXPECT_STREQ(d["adresse"].GetString(), "");
}

TEST_F(Api, HandlerErrorBecomes400WithFehlerObject) {
  Handler kaputt = [](App&, const Anfrage&) -> std::expected<std::string, Fehler> {
    return fehler("Nichts wurde geändert: <\"kaputt\">.");
  };
  Anfrage a{"POST", "/api/x", "{}", {{"x-fenster", app_->token}}};
  Antwort r = api(*app_, kaputt, a);
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.typ, "application/json; charset=utf-8");
  EXPECT_TRUE(r.keinCache);
  EXPECT_EQ(r.koerper, "{\"fehler\":\"Nichts wurde geändert: \\u003c\\\"kaputt\\\"\\u003e.\"}\n");

  // The system's reason comes apart from the sentence; a lower step's whole
  // error as the reason reads as one line without brackets.
  Handler mitGrund = [](App&, const Anfrage&) -> std::expected<std::string, Fehler> {
    return fehler("Das Plugin ließ sich nicht entfernen.",
                  alsGrund(Fehler{"Die Datei C:\\x\\vantiro.dll ließ sich nicht löschen.", "Zugriff verweigert"}));
  };
  EXPECT_EQ(api(*app_, mitGrund, a).koerper,
            "{\"fehler\":\"Das Plugin ließ sich nicht entfernen.\",\"grund\":\"Die Datei C:\\\\x\\\\vantiro.dll ließ sich "
            "nicht löschen: Zugriff verweigert\"}\n");
}

// A handler that throws costs its own request a 500, not the program.
TEST_F(Api, AThrowingHandlerGetsA500AndTheInterfaceServesOn) {
  test::SlotWert<decltype(ordnerDialog)> dialog{ordnerDialog, [](const std::string&) -> std::expected<std::string, Fehler> {
                                                  throw std::runtime_error("kaputt");
                                                }};
  EXPECT_EQ(hole(port_, "/api/ordner", mitToken(), "POST", "{}").status, 500);
  EXPECT_EQ(hole(port_, "/api/stand", mitToken()).status, 200);
}

// The requests about OBS and the update are reachable under their paths.
TEST_F(Api, StartFolderAndUpdateRequestsAreRouted) {
  test::SlotWert<decltype(ordnerDialog)> dialog{ordnerDialog, [](const std::string&) -> std::expected<std::string, Fehler> {
                                                  return std::string();
                                                }};
  {
    std::lock_guard lock(app_->zMu);
    app_->update = nullptr;
  }
  const std::tuple<const char*, int, const char*> faelle[] = {
      {"/api/selbst-update", 200, "{\"ok\":false}\n"},
      {"/api/ordner", 200, "{\"abgebrochen\":true}\n"},
      // No OBS, or none in this folder, depending on the suite's search.
      {"/api/obs-starten", 400, "{\"fehler\":\""},
  };
  for (const auto& [pfad, status, koerper] : faelle) {
    auto r = hole(port_, pfad, mitToken({{"X-Sprache", "en"}}), "POST", R"({"ordner":"nirgends"})");
    EXPECT_EQ(r.status, status) << pfad;
    EXPECT_TRUE(r.koerper.starts_with(koerper)) << pfad << ": " << r.koerper;
  }
}

// While work holds the work lock, other work is refused at once with a
// sentence naming what runs, never queued behind it; the status names the
// running work. A failed piece of work is kept for the status like a result.
TEST_F(Api, SecondWorkIsRefusedAndAFailureIsKept) {
  const char* const arbeiten[] = {"/api/einrichten", "/api/entfernen", "/api/obs-starten"};
  {
    Arbeit laufend(*app_, "entfernen");
    auto s = status();
    EXPECT_TRUE(s["arbeitet"].GetBool());
    EXPECT_STREQ(s["arbeit"]["art"].GetString(), "entfernen");
    for (const char* pfad : arbeiten) {
      auto r = hole(port_, pfad, mitToken({{"X-Sprache", "de"}}), "POST", R"({"docks":["feed"]})");
      EXPECT_EQ(r.status, 400) << pfad;
      EXPECT_EQ(r.koerper,
                "{\"fehler\":\"Gerade werden die Vantiro-Docks aus OBS entfernt. Warte, bis das fertig ist, und versuch es "
                "dann nochmal. Es wurde nichts geändert.\"}\n")
          << pfad;
    }
    // A refusal is no work of its own: nothing is kept for it.
    EXPECT_TRUE(status()["letztes"].IsNull() || std::string(status()["letztes"]["art"].GetString()) != "fehler");
  }
  EXPECT_TRUE(status()["arbeit"].IsNull());
  // Not connected: the set-up fails, and the status keeps why.
  auto r = hole(port_, "/api/einrichten", mitToken({{"X-Sprache", "en"}}), "POST", R"({"docks":["feed"]})");
  ASSERT_EQ(r.status, 400);
  auto s = status();
  ASSERT_TRUE(s["letztes"].IsObject());
  EXPECT_STREQ(s["letztes"]["art"].GetString(), "fehler");
  EXPECT_STREQ(s["letztes"]["antwort"]["aktion"].GetString(), "einrichten");
  EXPECT_STREQ(s["letztes"]["antwort"]["fehler"].GetString(), "Please connect the program to Vantiro first.");
}

// Explorer shows only what lies in the program's own backup folder.
TEST_F(Api, OnlyBackupsAreShownInExplorer) {
  test::UmgebungsWert daten("VANTIRODOCKS_DATEN", ordner_->pfad + "/daten");
  test::schreibe(ordner_->pfad + "/daten/Sicherungen/user-1.ini", "[General]\n");
  test::schreibe(ordner_->pfad + "/anderswo.ini", "[General]\n");
  test::schreibe(ordner_->pfad + "/daten/Sicherungen2/user-1.ini", "[General]\n");
  const std::string fremd[] = {ordner_->pfad + "/anderswo.ini",
                               ordner_->pfad + "/daten/Sicherungen/../../anderswo.ini",
                               ordner_->pfad + "/daten/Sicherungen2/user-1.ini",  // a folder beside it of a longer name
                               ordner_->pfad + "/daten/Sicherungen",
                               ordner_->pfad + "/daten/Sicherungen/fehlt.ini",
                               ""};
  for (const auto& pfad : fremd) {
    auto r = hole(port_, "/api/zeigen", mitToken({{"X-Sprache", "en"}}), "POST", "{\"pfad\":" + jsonString(pfad) + "}");
    EXPECT_EQ(r.status, 400) << pfad;
    EXPECT_NE(r.koerper.find("This backup is no longer where it was made."), std::string::npos) << r.koerper;
  }
}

TEST_F(Api, LanguageHeaderTable) {
  const std::pair<const char*, Sprache> faelle[] = {
      {"de", Sprache::de}, {"DE-AT", Sprache::de}, {"de-at", Sprache::de}, {"De-CH", Sprache::de},
      {"en-US", Sprache::en}, {"fr", Sprache::en}, {"d", Sprache::en},
  };
  for (const auto& [wert, erwartet] : faelle) {
    setzeSprachwert(erwartet == Sprache::de ? Sprache::en : Sprache::de);
    EXPECT_EQ(hole(port_, "/api/stand", mitToken({{"X-Sprache", wert}})).status, 200);
    EXPECT_EQ(sprache(), erwartet) << wert;
  }
  for (Sprache vorher : {Sprache::de, Sprache::en}) {
    setzeSprachwert(vorher);
    hole(port_, "/api/stand", mitToken());
    hole(port_, "/api/stand", mitToken({{"X-Sprache", ""}}));
    EXPECT_EQ(sprache(), vorher) << "absent or empty header keeps the language";
  }
}

// What of a reply is in a language: of the status the list's names and
// reasons and the pairing's text (work running beside it may change the
// rest), of an error reply all of it.
std::string sprachTeil(const std::string& koerper) {
  rapidjson::Document d;
  d.Parse(koerper.c_str());
  if (d.HasParseError() || !d.IsObject() || !d.HasMember("koppelText")) return koerper;
  std::string teil = d["koppelText"].GetString();
  if (d["installationen"].IsArray())
    for (const auto& i : d["installationen"].GetArray())
      teil += std::string(" | ") + i["name"].GetString() + " | " + i["grund"].GetString();
  return teil;
}

// A German and an English page side by side, several requests of each in
// flight: every reply is wholly in its own page's language, the text made
// while it is answered (a portable OBS's name and reason, the errors of a
// set-up without a connection, of a start after the list's look-ups and of
// the folder dialog) and the text a background task left (the pairing's
// error).
TEST_F(Api, SideBySidePagesEachGetOnlyTheirOwnLanguage) {
  // A portable OBS that has not been started yet: its name and its reason
  // are in the language; the running processes stay out of the list.
  std::string wurzel = ordner_->pfad + "/Sprachen/OBS";
  std::filesystem::create_directories(pfad(wurzel + "/config/obs-studio"));
  std::filesystem::create_directories(pfad(wurzel + "/bin/64bit"));
  test::schreibe(wurzel + "/bin/64bit/obs64.exe", "");
  test::schreibe(wurzel + "/portable_mode.txt", "");
  test::SlotWert<decltype(runningObsProcesses)> keinLaufendes{runningObsProcesses, [] { return std::vector<ProzessInfo>(); }};
  test::SlotWert<decltype(ordnerDialog)> dialog{ordnerDialog, [](const std::string&) -> std::expected<std::string, Fehler> {
                                                  return ordner_->pfad + "/kein-portables";
                                                }};
  struct ZusatzZurueck {
    std::vector<std::string> alt;
    ~ZusatzZurueck() {
      std::lock_guard lock(app_->zMu);
      app_->zusatz = alt;
    }
  } zurueck;
  {
    std::lock_guard lock(app_->zMu);
    zurueck.alt = app_->zusatz;
    app_->zusatz.push_back(wurzel);
    app_->koppelStat = KoppelStatus::fehler;
    app_->koppelText = {"Vantiro ist gerade nicht erreichbar.", "Vantiro cannot be reached right now."};
  }

  struct Frage {
    const char *pfad, *methode, *koerper;
  };
  const Frage fragen[] = {
      {"/api/stand", "GET", "{}"},
      {"/api/einrichten", "POST", R"({"docks":["feed"]})"},  // not connected
      {"/api/obs-starten", "POST", R"({"ordner":"nirgends"})"},
      {"/api/ordner", "POST", "{}"},
  };
  constexpr int anzahl = std::size(fragen);
  const char* const seiten[] = {"de-DE", "en-US"};
  auto frage = [&](int seite, int f) {
    return hole(port_, fragen[f].pfad, mitToken({{"X-Sprache", seiten[seite]}}), fragen[f].methode, fragen[f].koerper);
  };

  // Each reply alone first: the two languages make every one of them differ.
  std::string allein[2][anzahl];
  for (int seite = 0; seite < 2; ++seite)
    for (int f = 0; f < anzahl; ++f) allein[seite][f] = sprachTeil(frage(seite, f).koerper);
  for (int f = 0; f < anzahl; ++f) ASSERT_NE(allein[0][f], allein[1][f]) << fragen[f].pfad;
  for (const char* teil : {"Portables OBS · ", "In diesem OBS-Ordner liegt keine", "Vantiro ist gerade nicht erreichbar."})
    EXPECT_NE(allein[0][0].find(teil), std::string::npos) << teil << " in " << allein[0][0];
  for (const char* teil : {"Portable OBS · ", "There is no settings file", "Vantiro cannot be reached right now."})
    EXPECT_NE(allein[1][0].find(teil), std::string::npos) << teil << " in " << allein[1][0];

  // Then both pages at once, each with several requests in flight.
  constexpr int faedenJeSeite = 4, runden = 30;
  std::mutex m;
  std::vector<std::string> falsch;
  std::vector<std::thread> faeden;
  for (int t = 0; t < 2 * faedenJeSeite; ++t)
    faeden.emplace_back([&, t] {
      int seite = t % 2;
      for (int r = 0; r < runden; ++r) {
        int f = (r + t / 2) % anzahl;
        std::string teil = sprachTeil(frage(seite, f).koerper);
        if (teil == allein[seite][f]) continue;
        // Work that meets other work is refused, in its own page's language too.
        const char* const besetzt[] = {"Warte, bis das fertig ist, und versuch es dann nochmal.",
                                       "Wait until it has finished, then try again."};
        if (teil.find(besetzt[seite]) != std::string::npos && teil.find(besetzt[1 - seite]) == std::string::npos) continue;
        std::lock_guard lock(m);
        falsch.push_back(std::string(seiten[seite]) + " " + fragen[f].pfad + ": " + teil);
      }
    });
  for (auto& t : faeden) t.join();
  EXPECT_TRUE(falsch.empty()) << falsch.size() << " of " << 2 * faedenJeSeite * runden
                              << " replies not wholly in their page's language; the first: " << falsch.front();
}

TEST_F(Api, StaticFilesWithoutTokenAnd404Elsewhere) {
  for (const char* pfad : {"/", "/index.html"}) {
    auto r = hole(port_, pfad);
    EXPECT_EQ(r.status, 200) << pfad;
    EXPECT_EQ(r.typ, "text/html; charset=utf-8");
    EXPECT_NE(r.koerper.find("<title>Vantiro für OBS</title>"), std::string::npos);
  }
  for (const char* pfad : {"/api/stand/", "/api/STAND", "/api/unbekannt", "/api/", "/nichts.html", "/../CMakeLists.txt"}) {
    for (const char* methode : {"GET", "POST"}) {
      auto r = hole(port_, pfad, mitToken(), methode);
      EXPECT_EQ(r.status, 404) << methode << " " << pfad;
      EXPECT_EQ(r.koerper.find('{'), std::string::npos) << "no JSON reply for " << pfad;
    }
  }
}

TEST_F(Api, TwoInstancesHaveTheirOwnPortAndToken) {
  App& zweite = *NeueApp().release();
  auto adresse = Starte(zweite, "0");
  ASSERT_TRUE(adresse);
  auto [port, token] = test::zerlegeAdresse(*adresse);
  EXPECT_NE(port, port_);
  EXPECT_EQ(token, zweite.token);
  EXPECT_EQ(hole(port, "/api/stand", mitToken()).status, 403);
  EXPECT_EQ(hole(port_, "/api/stand", {{"X-Fenster", token}}).status, 403);
  EXPECT_EQ(hole(port, "/api/stand", {{"X-Fenster", token}}).status, 200);
}

TEST_F(Api, ManyIdleConnectionsDoNotHoldUpTheStatus) {
  // Connections that send nothing tie up a worker each until they time out;
  // with a fixed pool the status would wait for them to be dropped.
  std::vector<test::RoheVerbindung> leer;
  for (int i = 0; i < 24; ++i) leer.emplace_back(port_);
  EXPECT_EQ(hole(port_, "/api/stand", mitToken()).status, 200);
  for (auto& v : leer) EXPECT_TRUE(v.offen()) << "answered only after the server dropped the idle connections";
}

TEST_F(Api, PortInUseIsAListenError) {
  test::SprachWert deutsch(Sprache::de);
  auto zweite = NeueApp();
  auto r = Starte(*zweite, std::to_string(port_));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Die lokale Schnittstelle auf 127.0.0.1:" + std::to_string(port_) + " ließ sich nicht öffnen.");
  EXPECT_FALSE(r.error().grund.empty()) << "the network layer's reason is kept apart";
  auto ungueltig = Starte(*zweite, "x1");
  ASSERT_FALSE(ungueltig);
  EXPECT_EQ(ungueltig.error().text, "Die lokale Schnittstelle auf 127.0.0.1:x1 ließ sich nicht öffnen.");
  EXPECT_EQ(ungueltig.error().grund, "invalid port");
}

// The page's browser keeps its connection and may send several requests in
// one write: every request is answered, in order, on the same connection.
TEST_F(Api, PipelinedAndKeptAliveRequestsAreAllAnswered) {
  std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  std::string stand = "GET /api/stand HTTP/1.1\r\n" + host + "X-Fenster: " + app_->token + "\r\n\r\n";
  std::string logo = "GET /logo.svg HTTP/1.1\r\n" + host + "\r\n";
  std::string post = "POST /api/stand HTTP/1.1\r\n" + host + "X-Fenster: " + app_->token +
                     "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
  test::RoheVerbindung v(port_);
  std::string drei = v.frage(stand + logo + post, 3);
  std::vector<std::string> typen;
  for (size_t pos = 0; (pos = drei.find("HTTP/1.1 200 OK\r\nContent-Type: ", pos)) != std::string::npos; pos += 10)
    typen.push_back(drei.substr(pos + 31, drei.find("\r\n", pos + 31) - pos - 31));
  EXPECT_EQ(typen, (std::vector<std::string>{"application/json; charset=utf-8", "image/svg+xml", "application/json; charset=utf-8"}))
      << drei.substr(0, 300);
  for (int i = 0; i < 20; ++i) {
    std::string antwort = v.frage(i % 2 ? logo : stand);
    ASSERT_TRUE(antwort.starts_with("HTTP/1.1 200")) << "request " << i << " on the kept connection: " << antwort;
    ASSERT_EQ(antwort.find("Connection: close"), std::string::npos) << "request " << i;
  }
  // A request split across writes, with its body coming last.
  ASSERT_TRUE(v.sende(post.substr(0, 20)));
  ASSERT_TRUE(v.sende(post.substr(20, post.size() - 22)));
  EXPECT_TRUE(v.frage("{}").starts_with("HTTP/1.1 200"));
}

// As many open files as the system lets this process have, for tests that
// hold both ends of many connections; the old limit comes back after.
struct VieleDateien {
#ifndef _WIN32
  rlimit alt{};
  VieleDateien() {
    getrlimit(RLIMIT_NOFILE, &alt);
    rlimit mehr = alt;
    mehr.rlim_cur = mehr.rlim_max;
    setrlimit(RLIMIT_NOFILE, &mehr);
  }
  ~VieleDateien() { setrlimit(RLIMIT_NOFILE, &alt); }
  bool reichen(rlim_t n) const {
    rlimit jetzt{};
    getrlimit(RLIMIT_NOFILE, &jetzt);
    return jetzt.rlim_cur >= n;
  }
#else
  bool reichen(unsigned) const { return true; }
#endif
};

// Connections that stay open without a request must not starve the page:
// with 1,100 of them held open, the status is still answered.
TEST_F(Api, ThousandsOfIdleConnectionsDoNotStarveThePage) {
  VieleDateien erlaubt;
  ASSERT_TRUE(erlaubt.reichen(2000)) << "this test needs 2,000 open files";
  std::vector<test::RoheVerbindung> leer;
  for (int i = 0; i < 1100; ++i) leer.emplace_back(port_);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(hole(port_, "/api/stand", mitToken()).status, 200) << "poll " << i;
  EXPECT_TRUE(leer.back().offen()) << "the newest idle connection is kept";
}

// Local processes without the token that pipeline requests for built-in files
// and never read the answers hold no worker and no thread: the page's
// kept-alive connection is answered all the while (a poll that waits 5 s
// counts as lost; the figures are printed).
TEST_F(Api, UnreadAnswersHoldUpNothing) {
  std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  std::string viele;
  for (int i = 0; i < 50; ++i) viele += "GET /fonts/jakarta-700.woff2 HTTP/1.1\r\n" + host + "\r\n";
  // More of them than there are workers, each with answers waiting.
  std::vector<test::RoheVerbindung> flut;
  for (int i = 0; i < 64; ++i) {
    flut.emplace_back(port_, 4096);
    ASSERT_TRUE(flut.back().sende(viele));
  }
  test::RoheVerbindung seite(port_);
  std::string stand = "GET /api/stand HTTP/1.1\r\n" + host + "X-Fenster: " + app_->token + "\r\n\r\n";
  std::vector<double> ms;
  for (int i = 0; i < 20; ++i) {
    auto start = std::chrono::steady_clock::now();
    auto antwort = std::async(std::launch::async, [&] { return seite.frage(stand); });
    ASSERT_EQ(antwort.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "poll " << i << " was lost";
    std::string a = antwort.get();
    ASSERT_TRUE(a.starts_with("HTTP/1.1 200")) << "poll " << i << " on the kept connection: " << a.substr(0, 60);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::sort(ms.begin(), ms.end());
  std::printf("status under a flood of unread answers: median %.1f ms, slowest of 20 %.1f ms\n", ms[ms.size() / 2],
              ms.back());
}

// When all 512 places are taken, connections that never carried the token
// make room first: the page's own kept-alive connection stays.
TEST_F(Api, UnderChurnThePagesKeptConnectionStays) {
  VieleDateien erlaubt;
  ASSERT_TRUE(erlaubt.reichen(2000)) << "this test needs 2,000 open files";
  std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  std::string stand = "GET /api/stand HTTP/1.1\r\n" + host + "X-Fenster: " + app_->token + "\r\n\r\n";
  test::RoheVerbindung seite(port_);
  ASSERT_TRUE(seite.frage(stand).starts_with("HTTP/1.1 200"));
  std::vector<test::RoheVerbindung> neu;
  for (int i = 0; i < 700; ++i) neu.emplace_back(port_);
  EXPECT_EQ(hole(port_, "/api/stand", mitToken()).status, 200) << "all of them accepted by now";
  std::string danach = seite.frage(stand);
  EXPECT_TRUE(danach.starts_with("HTTP/1.1 200")) << "the page's connection was closed: " << danach.substr(0, 60);
  EXPECT_FALSE(neu.front().offen()) << "the oldest newcomer made room";
}

// The headers of a request have 10 seconds in all: a client that sends a
// byte now and then (each read within any per-read limit) is still dropped.
TEST_F(Api, SlowHeadersAreDroppedAfterTheirTimeLimitInAll) {
  test::RoheVerbindung v(port_);
  ASSERT_TRUE(v.sende("GET /api/stand HTTP/1.1\r\nX-Langsam: "));
  bool zu = false;
  for (int i = 0; i < 60 && !zu; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    zu = !v.sende("a") || !v.offen();
  }
  EXPECT_TRUE(zu) << "still open after 30 s of slow headers";
  EXPECT_EQ(hole(port_, "/api/stand", mitToken()).status, 200);
}

// Hostile requests from outside (any web page can send them to 127.0.0.1):
// each is answered at once, reads no body, and leaves the interface serving.
TEST_F(Api, HostileRequestsAreRefusedOnTheirHeaders) {
  std::string p = std::to_string(port_);
  auto anfrage = [&](const std::string& ziel, const std::string& host, const std::string& token,
                     const std::string& laenge = "") {
    std::string t = "POST " + ziel + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
    if (!token.empty()) t += "X-Fenster: " + token + "\r\n";
    if (!laenge.empty()) t += "Content-Length: " + laenge + "\r\n";
    return t + "\r\n";
  };
  struct Fall {
    const char* name;
    std::string bytes;
    std::string status;
  };
  const Fall faelle[] = {
      {"a path of 7,000 characters", anfrage("/" + std::string(7000, 'a'), "127.0.0.1:" + p, ""), "414"},
      {"an API path of 10,000 characters", anfrage("/api/stand" + std::string(10000, '/'), "127.0.0.1:" + p, app_->token), "414"},
      // A body of 100 MB is announced but never sent: an answer proves it was not awaited.
      {"a large body without the token", anfrage("/api/stand", "127.0.0.1:" + p, "", "100000000"), "403"},
      {"a large body with the token", anfrage("/api/stand", "127.0.0.1:" + p, app_->token, "100000000"), "413"},
      {"another host name (DNS rebinding)", anfrage("/api/stand", "boese.example:" + p, app_->token), "403"},
      {"another port in Host", anfrage("/api/stand", "127.0.0.1:1", app_->token), "403"},
      {"a path with escapes", anfrage("/api/st%61nd", "127.0.0.1:" + p, app_->token), "404"},
      {"an unknown API path", anfrage("/api/gibt-es-nicht", "127.0.0.1:" + p, app_->token), "404"},
      // Found by fuzzing: a target with an empty path ended the serving thread.
      {"a target that starts with a query", anfrage("?/api/stand", "127.0.0.1:" + p, app_->token), "404"},
      {"an asterisk target", anfrage("*", "127.0.0.1:" + p, app_->token), "404"},
      // Empty lines before a request count towards the head's limit.
      {"8.5 KiB of empty lines", std::string(4352 * 2, '\n'), "431"},
      {"a bad length without the token", anfrage("/api/stand", "127.0.0.1:" + p, "", "x1"), "403"},
      {"a bad length with the token", anfrage("/api/stand", "127.0.0.1:" + p, app_->token, "x1"), "400"},
  };
  for (const auto& f : faelle) {
    std::string antwort = test::roh(port_, f.bytes);
    EXPECT_TRUE(antwort.starts_with("HTTP/1.1 " + f.status)) << f.name << ": " << antwort.substr(0, 80);
  }
  EXPECT_TRUE(test::roh(port_, anfrage("/api/stand", "localhost:" + p, app_->token, "0")).starts_with("HTTP/1.1 200"));
  EXPECT_EQ(hole(port_, "/api/stand", mitToken()).status, 200) << "still serving";
}

}  // namespace
}  // namespace vantiro
