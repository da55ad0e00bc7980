// Starts the real program binary, as a user would, with a fake xdg-open on
// PATH that records every address the program opens, and the service
// stand-in of the test run behind the build's service address.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "core/konfig.h"
#include "platform/https.h"
#include "tests/support/dateien.h"
#include "tests/support/http.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vantiro::test::hole;

struct Programm : ::testing::Test {
  vantiro::test::TempOrdner d;
  std::string aufzeichnung = d / "geoeffnet.txt";
  pid_t pid = 0;

  void SetUp() override {
    fs::create_directories(d / "bin");
    fs::create_directories(d / "home");
    std::ofstream(d / "bin/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << aufzeichnung << "\"\n";
    fs::permissions(d / "bin/xdg-open", fs::perms::owner_all);
  }
  void TearDown() override { stoppe(); }

  std::vector<std::string> geoeffnet() {
    std::ifstream s(aufzeichnung);
    std::vector<std::string> zeilen;
    for (std::string z; std::getline(s, z);) zeilen.push_back(z);
    return zeilen;
  }
  // Starts the program and returns port and token from the page address it opened.
  std::pair<int, std::string> starte() {
    fs::remove(aufzeichnung);
    std::vector<std::string> env = {"PATH=" + d / "bin" + ":/usr/bin:/bin", "HOME=" + d / "home",
                                    "VANTIRODOCKS_KONFIG=" + d / "konfig", "VANTIRODOCKS_ORDNER=" + d / "kein-obs"};
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).starts_with("ASAN_OPTIONS=") || std::string_view(*e).starts_with("UBSAN_OPTIONS="))
        env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(PROGRAMM), nullptr};
    EXPECT_EQ(posix_spawn(&pid, PROGRAMM, nullptr, nullptr, argv, envp.data()), 0);
    for (int i = 0; i < 600 && geoeffnet().empty(); ++i) std::this_thread::sleep_for(50ms);
    auto zeilen = geoeffnet();
    EXPECT_FALSE(zeilen.empty());
    if (zeilen.empty()) return {0, ""};
    EXPECT_TRUE(std::regex_match(zeilen[0], std::regex(R"(http://127\.0\.0\.1:[0-9]+/#[0-9a-f]{32})"))) << zeilen[0];
    return vantiro::test::zerlegeAdresse(zeilen[0]);
  }
  void stoppe() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = 0;
  }
};

rapidjson::Document json(const std::string& text) {
  rapidjson::Document d;
  d.Parse(text.c_str());
  EXPECT_FALSE(d.HasParseError()) << text;
  return d;
}

TEST_F(Programm, OpensThePageAddressAndServesIt) {
  auto [port, token] = starte();
  auto seite = hole(port, "/");
  EXPECT_EQ(seite.status, 200);
  EXPECT_NE(seite.koerper.find("<title>Vantiro für OBS</title>"), std::string::npos);
  auto status = hole(port, "/api/stand", {{"X-Fenster", token}, {"X-Sprache", "en"}});
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(status.koerper.rfind("{\"version\":\"0.1.0\",\"installationen\":null,", 0), 0u) << status.koerper;
  EXPECT_EQ(hole(port, "/api/stand").status, 403);
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "still running";
}

TEST_F(Programm, PairingEndToEnd) {
  auto [port, token] = starte();
  vantiro::test::Kopf kopf = {{"X-Fenster", token}, {"X-Sprache", "de"}};
  auto r = hole(port, "/api/verbinden", kopf, "POST");
  ASSERT_EQ(r.status, 200) << r.koerper;
  EXPECT_EQ(r.koerper, "{\"ok\":true}\n");
  auto s = json(hole(port, "/api/stand", kopf).koerper);
  EXPECT_STREQ(s["koppeln"].GetString(), "wartet");
  std::string adresse = s["adresse"].GetString();
  EXPECT_TRUE(adresse.starts_with(std::string(vantiro::dienstAdresse) + "/obs/verbinden?code=")) << adresse;
  EXPECT_FALSE(std::string(s["kennwort"].GetString()).empty());

  // A second click within the reuse window opens the same page again.
  ASSERT_EQ(hole(port, "/api/verbinden", kopf, "POST").status, 200);
  auto offen = geoeffnet();
  for (int i = 0; i < 600 && offen.size() < 3; ++i) {  // the opener runs without being waited for
    std::this_thread::sleep_for(50ms);
    offen = geoeffnet();
  }
  ASSERT_EQ(offen.size(), 3u);
  EXPECT_EQ(offen[1], adresse);
  EXPECT_EQ(offen[2], adresse);

  // The user confirms in the browser.
  std::string code = adresse.substr(adresse.find("code=") + 5);
  auto bestaetigt = vantiro::https({.methode = "POST",
                                    .adresse = std::string(vantiro::dienstAdresse) + "/steuer/koppel?code=" + code + "&zustand=fertig",
                                    .mitKoerper = true});
  ASSERT_TRUE(bestaetigt);
  for (int i = 0; i < 300 && !s.HasMember("kanal"); ++i) {
    std::this_thread::sleep_for(100ms);
    s = json(hole(port, "/api/stand", kopf).koerper);
  }
  ASSERT_TRUE(s.HasMember("kanal"));
  EXPECT_STREQ(s["kanal"].GetString(), "Kanal & <Freunde>");
  ASSERT_EQ(s["docks"].Size(), 2u);
  EXPECT_STREQ(s["docks"][1]["titel"].GetString(), "Chat <live>");
  EXPECT_FALSE(s["docks"][0].HasMember("url"));
  std::string datei = d / "konfig/vantiro-fuer-OBS/verbindung.json";
  std::string gespeichert = vantiro::test::lies(datei);
  EXPECT_NE(gespeichert.find("?k=1\\u0026t=2"), std::string::npos) << gespeichert;
  EXPECT_TRUE(gespeichert.starts_with(R"({"kanal":"Kanal \u0026 \u003cFreunde\u003e","docks":[{"id":"feed","titel":)"))
      << gespeichert;
  EXPECT_NE(gespeichert.back(), '\n');
  EXPECT_EQ(fs::status(datei).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // A restarted program has the connection at once.
  stoppe();
  auto [port2, token2] = starte();
  vantiro::test::Kopf kopf2 = {{"X-Fenster", token2}};
  s = json(hole(port2, "/api/stand", kopf2).koerper);
  EXPECT_STREQ(s["kanal"].GetString(), "Kanal & <Freunde>");

  // Disconnecting, also by GET, deletes the saved connection.
  EXPECT_EQ(hole(port2, "/api/trennen", kopf2, "GET").koerper, "{\"ok\":true}\n");
  EXPECT_FALSE(json(hole(port2, "/api/stand", kopf2).koerper).HasMember("kanal"));
  EXPECT_FALSE(fs::exists(datei));
}

}  // namespace
