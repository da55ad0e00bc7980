// Starts the real program binary, as a user would, with a fake xdg-open on
// PATH that records every address the program opens, and the service
// stand-in of the test run behind the build's service address.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "core/konfig.h"
#include "platform/https.h"
#include "platform/prozess.h"
#include "tests/support/dateien.h"
#include "tests/support/dienst.h"
#include "tests/support/http.h"
#include "tests/support/programm_lauf.h"
#include "tests/support/zip.h"
#include "service/verbindung.h"
#include "settings/docks.h"
#include "settings/ini.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vantiro::test::hole;

struct Programm : ::testing::Test {
  vantiro::test::TempOrdner d;
  std::string aufzeichnung = d / "geoeffnet.txt";
  pid_t pid = 0;
  std::vector<std::string> umgebung;  // NAME=value that replace or join the defaults

  void SetUp() override {
    vantiro::test::browserAttrappe(d / "bin", aufzeichnung);
    fs::create_directories(d / "home");
  }
  void TearDown() override { stoppe(); }

  std::vector<std::string> geoeffnet() { return vantiro::test::zeilen(aufzeichnung); }
  // Starts the program and returns port and token from the page address it opened.
  std::pair<int, std::string> starte() {
    fs::remove(aufzeichnung);
    std::vector<std::string> env = umgebung;
    for (std::string standard : {"PATH=" + d / "bin" + ":/usr/bin:/bin", "HOME=" + d / "home",
                                 "VANTIRODOCKS_KONFIG=" + d / "konfig", "VANTIRODOCKS_ORDNER=" + d / "kein-obs"}) {
      std::string name = standard.substr(0, standard.find('=') + 1);
      if (std::none_of(env.begin(), env.end(), [&](const std::string& e) { return e.starts_with(name); })) env.push_back(standard);
    }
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
    EXPECT_TRUE(std::regex_match(zeilen[0], std::regex(R"(http://127\.0\.0\.1:[0-9]+/#c=[0-9a-f]{32})"))) << zeilen[0];
    return vantiro::test::zerlegeAdresse(zeilen[0]);
  }
  // Starts the program connected to a channel with two docks, for the
  // installed OBS of these folders.
  vantiro::test::Kopf kopf;
  int port = 0;
  void starteVerbunden(const std::string& programm, const std::string& ordner) {
    vantiro::Verbindung v{"kanal", {{"feed", "Aktivität", vantiro::test::dockAdresse("feed")},
                                    {"chat", "Chat", vantiro::test::dockAdresse("chat")}}};
    fs::create_directories(d / "konfig/vantiro-fuer-OBS");
    vantiro::test::schreibe(d / "konfig/vantiro-fuer-OBS/verbindung.json", vantiro::verbindungJSON(v));
    umgebung = {"VANTIRODOCKS_PROGRAMM=" + programm, "VANTIRODOCKS_ORDNER=" + ordner, "VANTIRODOCKS_DATEN=" + d / "Daten",
                "ProgramData=" + d / "ProgramData"};
    auto [p, token] = starte();
    port = p;
    kopf = {{"X-Fenster", token}, {"X-Sprache", "de"}};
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
  EXPECT_EQ(r.koerper, "{\"ok\":true,\"browser\":true}\n");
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

// Set-up and removal through the program, against an installed OBS's folders,
// a fake obs64.exe and the plugin release on the service stand-in.
struct Einrichtung : Programm {
  std::string programm = d / "Programme/obs-studio";
  std::string ordner = d / "AppData/obs-studio";
  std::string datei = ordner + "/user.ini";
  std::string plugins = d / "ProgramData/obs-studio/plugins/vantiro";
  // A foreign dock between the lines OBS keeps, with a byte order mark and CR LF.
  const std::string einstellungen =
      "\xEF\xBB\xBF[General]\r\nName=Unbenannt\r\n\r\n[BasicWindow]\r\ngeometry=AdnQywADAAAAAAAA\r\n"
      "ExtraBrowserDocks=[{\"title\": \"Mein Dock\", \"url\": \"https://example.com/mein?a=1&b=2\", \"uuid\": \"f1\"}]\r\n"
      "DockState=AAAA/wAAAAD9\r\n";
  std::deque<std::future<void>> fakes;  // references to its elements stay valid

  void SetUp() override {
    Programm::SetUp();
    fs::create_directories(programm + "/bin/64bit");
    fs::copy_file(FAKE_OBS, programm + "/bin/64bit/obs64.exe");
    fs::create_directories(ordner + "/logs");
    vantiro::test::schreibe(ordner + "/global.ini", "[General]\r\n");
    vantiro::test::schreibe(datei, einstellungen);
    schreibeLog("");
    starteVerbunden(programm, ordner);
  }
  void TearDown() override {
    for (auto& f : fakes) f.wait();  // the fakes end on their own after 60 s at the latest
    Programm::TearDown();
  }
  // An OBS log: the banner, then the events; it ends with the run still
  // going. Written after the fake has started, as OBS writes it.
  void schreibeLog(const std::string& ereignisse, const std::string& in = "", const std::string& name = "2026-12-15 09-01-10",
                   const std::string& version = "31.0.2") {
    std::string logs = (in.empty() ? ordner : in) + "/logs";
    fs::create_directories(logs);
    vantiro::test::schreibe(logs + "/" + name + ".txt", "09:01:10.123: OBS " + version +
                                                            " (64-bit, windows)\n09:01:12.500: ==== Startup complete ====\n" +
                                                            ereignisse);
  }
  // Starts a fake OBS from the path; the future is ready once it has ended.
  std::future<void>& starteObs(const std::string& exe, std::vector<std::string> argumente = {}) {
    pid_t obs = 0;
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (auto& a : argumente) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&obs, exe.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    fakes.push_back(std::async(std::launch::async, [obs] { waitpid(obs, nullptr, 0); }));
    // Seen once its program file shows in the process list.
    std::error_code ec;
    for (int i = 0; i < 200 && fs::read_symlink("/proc/" + std::to_string(obs) + "/exe", ec) != fs::path(exe); ++i)
      std::this_thread::sleep_for(10ms);
    return fakes.back();
  }
  rapidjson::Document sende(const std::string& pfad, const std::string& koerper) {
    auto r = hole(port, pfad, kopf, "POST", koerper);
    EXPECT_EQ(r.status, 200) << pfad << " " << koerper << ": " << r.koerper;
    return json(r.koerper);
  }
  std::string einrichten(const std::string& koerper = R"({"docks":["feed","chat"]})") {
    auto r = sende("/api/einrichten", koerper);
    if (r.HasMember("ergebnis")) return r["ergebnis"]["weg"].GetString();
    return r.HasMember("status") ? r["status"].GetString() : "";
  }
  // The settings file holds the foreign dock, in place, and every other byte as before.
  void fremdesUnberuehrt() {
    std::string jetzt = vantiro::test::lies(datei);
    EXPECT_NE(jetzt.find("ExtraBrowserDocks=[{\"title\": \"Mein Dock\", \"url\": \"https://example.com/mein?a=1&b=2\", \"uuid\": \"f1\"}"),
              std::string::npos) << jetzt;
    auto ohneDocks = [](std::string t) {
      size_t a = t.find("ExtraBrowserDocks=");
      return t.erase(a, t.find("\r\n", a) - a);
    };
    EXPECT_EQ(ohneDocks(jetzt), ohneDocks(einstellungen));
  }
  size_t sicherungen() {
    size_t n = 0;
    if (fs::exists(d / "Daten/Sicherungen"))
      for (const auto& e : fs::directory_iterator(d / "Daten/Sicherungen")) n += e.is_regular_file();
    return n;
  }
};

TEST_F(Einrichtung, BothWaysAndRemoval) {
  std::string paket = vantiro::test::pluginZip();
  vantiro::test::legePluginAb("1.2.0", paket, "30.0", "30");  // OBS 31 is past obsMax
  EXPECT_EQ(einrichten(), "docks");
  EXPECT_FALSE(fs::exists(plugins));
  fremdesUnberuehrt();
  EXPECT_NE(vantiro::test::lies(datei).find("/dock/feed"), std::string::npos);

  // A fitting release: the plugin, its file list and pairing file; the own
  // docks leave the settings, with a backup.
  vantiro::test::legePluginAb("1.2.0", paket, "30.0", "31");
  size_t vorher = sicherungen();
  auto r = sende("/api/einrichten", R"({"ordner":")" + ordner + R"(","docks":["chat","unbekannt"]})");
  ASSERT_TRUE(r.HasMember("ergebnis"));
  EXPECT_STREQ(r["ergebnis"]["weg"].GetString(), "plugin");
  EXPECT_STREQ(r["ergebnis"]["plugin"].GetString(), "1.2.0");
  EXPECT_EQ(r["ergebnis"]["fremdDocks"].GetInt(), 1);
  ASSERT_EQ(r["ergebnis"]["docks"].Size(), 1u);
  EXPECT_STREQ(r["ergebnis"]["docks"][0].GetString(), "Chat");
  EXPECT_STREQ(r["ordner"].GetString(), ordner.c_str());
  EXPECT_EQ(vantiro::test::lies(plugins + "/bin/64bit/vantiro.dll"), "MZ-vantiro");
  EXPECT_NE(vantiro::test::lies(plugins + "/data/einrichter.json").find("\"version\": \"1.2.0\""), std::string::npos);
  EXPECT_NE(vantiro::test::lies(ordner + "/plugin_config/vantiro/config.json").find("\"chat\""), std::string::npos);
  EXPECT_EQ(vantiro::test::lies(datei), einstellungen);
  EXPECT_EQ(sicherungen(), vorher + 1);

  // A package that fails while it is written: removed again, docks instead.
  std::string kaputt = paket;
  kaputt[kaputt.find("MZ-vantiro") + 3] ^= 1;
  vantiro::test::legePluginAb("1.2.1", kaputt, "30.0", "");
  EXPECT_EQ(einrichten(), "docks");
  EXPECT_FALSE(fs::exists(plugins + "/bin/64bit/vantiro.dll"));
  fremdesUnberuehrt();

  // Removal of the docks way, then of the plugin way.
  auto falsch = hole(port, "/api/entfernen", kopf, "POST", R"({"ordner":")" + d / "anderes-obs" + R"("})");
  EXPECT_EQ(falsch.status, 400);
  EXPECT_EQ(falsch.koerper, "{\"fehler\":\"Bitte wähle zuerst, welches OBS eingerichtet werden soll.\"}\n");
  r = sende("/api/entfernen", "{}");
  EXPECT_STREQ(r["ergebnis"]["weg"].GetString(), "entfernt");
  EXPECT_TRUE(r["ergebnis"]["docks"].IsNull());
  EXPECT_EQ(vantiro::test::lies(datei), einstellungen);
  vantiro::test::legePluginAb("1.2.0", paket, "30.0", "");
  EXPECT_EQ(einrichten(), "plugin");
  r = sende("/api/entfernen", "kein json");
  EXPECT_STREQ(r["ergebnis"]["weg"].GetString(), "entfernt");
  EXPECT_FALSE(fs::exists(plugins));
  EXPECT_FALSE(fs::exists(ordner + "/plugin_config/vantiro"));
  EXPECT_EQ(vantiro::test::lies(datei), einstellungen);
}

// The plugin goes only into an OBS built for the machine of the package's
// DLL; otherwise the docks, and the answer says why.
TEST_F(Einrichtung, ThePluginOnlyWhereItsMachineMatchesOBS) {
  struct Fall {
    std::uint16_t obs, dll;
    const char* weg;
    const char* hinweis;
  };
  const Fall faelle[] = {
      {0x8664, 0x8664, "plugin", ""},
      {0xAA64, 0xAA64, "plugin", ""},
      {0xAA64, 0x8664, "docks", "Dieses OBS ist für ARM64 gebaut, das Plugin gibt es aber nur für x64."},
      {0x8664, 0xAA64, "docks", "Dieses OBS ist für x64 gebaut, das Plugin gibt es aber nur für ARM64."},
      {0x8664, 0x014C, "docks", "Dieses OBS ist für x64 gebaut, das Plugin gibt es aber nur für x86."},
  };
  // Each case a newer release: the one installed before stays where it is
  // as new and as whole.
  int neu = 0;
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::to_string(f.obs) + " " + std::to_string(f.dll));
    vantiro::test::schreibe(programm + "/bin/64bit/obs64.exe", vantiro::test::peDatei(f.obs));
    std::string paket = vantiro::test::pluginZip(vantiro::test::peDatei(f.dll));
    vantiro::test::legePluginAb("1.2." + std::to_string(neu++), paket, "30.0", "");
    auto r = sende("/api/einrichten", R"({"docks":["feed","chat"]})");
    ASSERT_TRUE(r.HasMember("ergebnis"));
    EXPECT_STREQ(r["ergebnis"]["weg"].GetString(), f.weg);
    EXPECT_EQ(fs::exists(plugins + "/bin/64bit/vantiro.dll"), std::string(f.weg) == "plugin");
    std::string hinweis = r.HasMember("hinweis") ? r["hinweis"].GetString() : "";
    if (*f.hinweis) {
      EXPECT_TRUE(hinweis.starts_with(f.hinweis)) << hinweis;
      EXPECT_NE(hinweis.find("Browser-Docks"), std::string::npos) << hinweis;
    } else {
      EXPECT_EQ(hinweis, "");
    }
  }
  vantiro::test::steuere("DELETE", "/steuer/datei?pfad=/uploads/obs-plugin/stand.json");
}

TEST_F(Einrichtung, ClosesOBSOnlyWithConsentAndNeverDuringAStream) {
  vantiro::test::steuere("DELETE", "/steuer/datei?pfad=/uploads/obs-plugin/stand.json");
  // A quiet log: asked first, closed with consent.
  auto& erstes = starteObs(programm + "/bin/64bit/obs64.exe");
  schreibeLog("");
  EXPECT_EQ(einrichten(), "obs-laeuft");
  EXPECT_EQ(vantiro::test::lies(datei), einstellungen) << "nothing changed";
  EXPECT_EQ(einrichten(R"({"docks":["feed"],"schliessen":true})"), "docks");
  EXPECT_EQ(erstes.wait_for(0s), std::future_status::ready) << "the fake was closed";

  // A stream, the replay buffer or the virtual camera in the log: never
  // closed, whatever the request says.
  for (const char* ausgabe : {"Streaming", "Replay Buffer", "Virtual Camera"}) {
    SCOPED_TRACE(ausgabe);
    auto& zweites = starteObs(programm + "/bin/64bit/obs64.exe");
    schreibeLog(std::string("09:05:01.001: ==== ") + ausgabe + " Start ====\n");
    for (auto* koerper : {R"({"docks":["feed"]})", R"({"docks":["feed"],"schliessen":true,"keinStream":true})"}) {
      EXPECT_EQ(einrichten(koerper), "sendung");
      auto e = sende("/api/entfernen", koerper);
      EXPECT_STREQ(e["status"].GetString(), "sendung");
    }
    EXPECT_EQ(zweites.wait_for(0s), std::future_status::timeout) << "still running";
    schreibeLog(std::string("09:05:01.001: ==== ") + ausgabe + " Start ====\n09:06:01.001: ==== " + ausgabe + " Stop ====\n");
    EXPECT_EQ(einrichten(R"({"docks":["feed"],"schliessen":true})"), "docks");
    EXPECT_EQ(zweites.wait_for(0s), std::future_status::ready);
  }

  // No log: the answer is not known, the user is asked.
  fs::remove_all(ordner + "/logs");
  auto& drittes = starteObs(programm + "/bin/64bit/obs64.exe");
  EXPECT_EQ(einrichten(R"({"docks":["feed"],"schliessen":true})"), "nachfragen");
  auto e = sende("/api/entfernen", R"({"schliessen":true,"keinStream":true})");
  EXPECT_STREQ(e["ergebnis"]["weg"].GetString(), "entfernt");
  EXPECT_EQ(drittes.wait_for(0s), std::future_status::ready);

  // An obs64.exe that belongs to no listed OBS counts as well.
  fs::create_directories(d / "Anderswo");
  fs::copy_file(FAKE_OBS, d / "Anderswo/obs64.exe");
  fs::remove_all(ordner + "/logs");
  auto& fremdes = starteObs(d / "Anderswo/obs64.exe");
  EXPECT_EQ(einrichten(), "obs-laeuft");
  EXPECT_EQ(einrichten(R"({"docks":["feed"],"schliessen":true})"), "nachfragen");
  EXPECT_EQ(einrichten(R"({"docks":["feed"],"schliessen":true,"keinStream":true})"), "docks");
  EXPECT_EQ(fremdes.wait_for(0s), std::future_status::ready);
  fremdesUnberuehrt();
}

// A dock list OBS loads none of (OBS's JSON reader refuses it, or a last
// name without "=" wins over it): the status shows none of our docks, and a
// set-up writes them where OBS reads them, a refused list replaced after a
// backup.
TEST_F(Einrichtung, DocksOBSDoesNotLoadAreNeverShown) {
  vantiro::test::steuere("DELETE", "/steuer/datei?pfad=/uploads/obs-plugin/stand.json");
  const std::string unsere = "{\"title\":\"Feed\",\"url\":\"" + std::string(vantiro::dienstAdresse) +
                             "/dock/feed\",\"uuid\":\"" + vantiro::dockUUID("feed") + "\"}";
  struct Fall {
    const char* name;
    std::string docks;
    bool kaputt;
  };
  const Fall faelle[] = {
      {"a no-break space before the list", "ExtraBrowserDocks=\xC2\xA0[" + unsere + "]\n", true},
      {"text after the list", "ExtraBrowserDocks=[" + unsere + "]]\n", true},
      {"nested deeper than OBS reads",
       "ExtraBrowserDocks=[" + unsere + ", " + std::string(201, '[') + "1" + std::string(201, ']') + "]\n", true},
      {"a name without \"=\" as the file's last bytes", "ExtraBrowserDocks=[" + unsere + "]\nExtraBrowserDocks", false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    vantiro::test::schreibe(datei, "[BasicWindow]\ngeometry=AdnQ\n" + f.docks);
    auto stand = json(hole(port, "/api/stand", kopf).koerper);
    const auto& vorhanden = stand["installationen"][0]["vorhanden"];
    EXPECT_TRUE(vorhanden.IsNull() || vorhanden.Empty()) << "OBS loads none of them";
    auto r = sende("/api/einrichten", R"({"docks":["feed"]})");
    ASSERT_TRUE(r.HasMember("ergebnis"));
    EXPECT_STREQ(r["ergebnis"]["weg"].GetString(), "docks");
    EXPECT_EQ(r["ergebnis"]["warKaputt"].GetBool(), f.kaputt);
    auto nachher = json(hole(port, "/api/stand", kopf).koerper);
    auto danach = nachher["installationen"][0]["vorhanden"].GetArray();
    ASSERT_EQ(danach.Size(), 1u);
    EXPECT_STREQ(danach[0].GetString(), "feed");
  }
}

// Files whose lines end in a lone CR, or LF CR, read by OBS as lines like
// any: set up and removed with every other byte as it was.
TEST_F(Einrichtung, CrAndLfCrFilesKeepEveryLineEnding) {
  vantiro::test::steuere("DELETE", "/steuer/datei?pfad=/uploads/obs-plugin/stand.json");
  const std::string fremd = R"(ExtraBrowserDocks=[{"title": "Mein Dock", "url": "https://example.com/m", "uuid": "f1"}])";
  for (const std::string ende : {"\r", "\n\r"}) {
    SCOPED_TRACE(ende == "\r" ? "CR" : "LF CR");
    const std::string vorher = "[General]" + ende + "Name=x" + ende + ende + "[BasicWindow]" + ende + "geometry=AdnQ" +
                               ende + fremd + ende + "DockState=AAAA" + ende;
    vantiro::test::schreibe(datei, vorher);
    auto r = sende("/api/einrichten", R"({"docks":["feed"]})");
    ASSERT_TRUE(r.HasMember("ergebnis")) << vantiro::test::lies(datei);
    std::string jetzt = vantiro::test::lies(datei);
    size_t a = jetzt.find("ExtraBrowserDocks=");
    ASSERT_NE(a, std::string::npos);
    size_t e = jetzt.find(ende + "DockState", a);
    ASSERT_NE(e, std::string::npos) << jetzt;
    EXPECT_EQ(jetzt.substr(0, a) + fremd + jetzt.substr(e), vorher) << "only the docks line changed";
    EXPECT_NE(jetzt.find("https://example.com/m"), std::string::npos);
    EXPECT_NE(jetzt.find(vantiro::dockUUID("feed")), std::string::npos);
    auto w = sende("/api/entfernen", "{}");
    EXPECT_STREQ(w["ergebnis"]["weg"].GetString(), "entfernt");
    EXPECT_EQ(vantiro::test::lies(datei), vorher) << "byte for byte as before";
  }
}

// Plugins run outputs of their own that OBS's markers never show: each found
// by its name in the lines of OBS's output modules keeps OBS running; once
// stopped, the old answer. A module whose outputs the log may not show makes
// the user be asked.
TEST_F(Einrichtung, EveryLiveOutputOfAPluginKeepsOBSRunning) {
  vantiro::test::steuere("DELETE", "/steuer/datei?pfad=/uploads/obs-plugin/stand.json");
  const std::string module = "09:01:11.000:   Loaded Modules:\n09:01:11.000:     vertical-canvas.dll\n"
                             "09:01:11.000:     obs-browser.dll\n09:01:11.000:     obs-outputs.dll\n"
                             "09:01:11.000: ---------------------------------\n";
  struct Fall {
    const char* name;
    std::string start, stopp;
  };
  const Fall faelle[] = {
      {"a vertical canvas stream",
       "09:20:00.000: [rtmp stream: 'vertical_canvas_stream'] Connecting to RTMP URL rtmp://a/b...\n",
       "09:30:00.100: Output 'vertical_canvas_stream': stopping\n"},
      {"a multistream output",
       "09:20:00.000: [rtmp stream: 'aitum_multi_output_YouTube'] Connecting to RTMP URL rtmp://y/z...\n",
       "09:30:00.000: [rtmp stream: 'aitum_multi_output_YouTube'] User stopped the stream\n"},
      {"a recording per source", "09:21:00.000: [ffmpeg muxer: 'Kamera'] Writing file 'C:/Videos/k.mkv'...\n",
       "09:31:00.000: [ffmpeg muxer: 'Kamera'] Output of file 'C:/Videos/k.mkv' stopped\n"},
  };
  std::string exe = programm + "/bin/64bit/obs64.exe";
  // What the answer names: the plugin's output by the name the log gives it.
  auto ausgaben = [&] {
    auto r = sende("/api/einrichten", R"({"docks":["feed"],"schliessen":true,"keinStream":true})");
    std::vector<std::string> namen;
    if (r.HasMember("ausgaben"))
      for (const auto& a : r["ausgaben"].GetArray()) namen.push_back(a.GetString());
    return namen;
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    auto& obs = starteObs(exe);
    schreibeLog(f.start);
    std::string name = f.start.substr(f.start.find('\'') + 1);
    EXPECT_EQ(ausgaben(), std::vector<std::string>{name.substr(0, name.find('\''))});
    EXPECT_EQ(einrichten(R"({"docks":["feed"],"schliessen":true,"keinStream":true})"), "sendung");
    EXPECT_STREQ(sende("/api/entfernen", R"({"schliessen":true,"keinStream":true})")["status"].GetString(), "sendung");
    EXPECT_EQ(obs.wait_for(0s), std::future_status::timeout) << "still running";
    schreibeLog(f.start + f.stopp);
    EXPECT_EQ(einrichten(R"({"docks":["feed"],"schliessen":true})"), "docks");
    EXPECT_EQ(obs.wait_for(0s), std::future_status::ready);
  }
  // OBS's own stream, which its output logs by name as well: the stream alone.
  {
    auto& obs = starteObs(exe);
    schreibeLog("09:20:00.000: [rtmp stream: 'simple_stream'] Connecting to RTMP URL rtmp://a/b...\n"
                "09:20:01.000: ==== Streaming Start ===============================================\n" +
                std::string("09:20:02.000: [rtmp stream: 'vertical_canvas_stream'] Connecting to RTMP URL rtmp://a/c...\n"));
    EXPECT_EQ(ausgaben(), std::vector<std::string>{"stream"});
    schreibeLog("");
    EXPECT_EQ(einrichten(R"({"docks":["feed"],"schliessen":true})"), "docks");
    EXPECT_EQ(obs.wait_for(0s), std::future_status::ready);
  }
  // A plugin whose outputs the log may not show, and nothing in the log.
  auto& obs = starteObs(exe);
  schreibeLog(module);
  EXPECT_EQ(einrichten(R"({"docks":["feed"],"schliessen":true})"), "nachfragen");
  EXPECT_EQ(obs.wait_for(0s), std::future_status::timeout);
  EXPECT_EQ(einrichten(R"({"docks":["feed"],"schliessen":true,"keinStream":true})"), "docks");
  EXPECT_EQ(obs.wait_for(0s), std::future_status::ready);
  fremdesUnberuehrt();
}

// Only the chosen OBS counts and closes: a portable OBS that streams keeps
// running, unless it is older than 29.1 and the installed OBS's plugin
// folder changes, which it loads as well. A second instance of the installed
// OBS that streams is found behind the newer log of an idle one.
TEST_F(Einrichtung, OnlyTheChosenOBSCountsAndCloses) {
  vantiro::test::steuere("DELETE", "/steuer/datei?pfad=/uploads/obs-plugin/stand.json");
  std::string portabel = d / "Portables OBS";
  fs::create_directories(portabel + "/bin/64bit");
  fs::create_directories(portabel + "/config/obs-studio");
  fs::copy_file(FAKE_OBS, portabel + "/bin/64bit/obs64.exe");
  vantiro::test::schreibe(portabel + "/config/obs-studio/global.ini", "[General]\r\n");
  auto& tragbar = starteObs(portabel + "/bin/64bit/obs64.exe", {"--portable"});
  schreibeLog("09:05:01.001: ==== Streaming Start ====\n", portabel + "/config/obs-studio", "2026-12-15 09-01-10", "29.0.2");

  auto& installiert = starteObs(programm + "/bin/64bit/obs64.exe");
  schreibeLog("");
  EXPECT_EQ(einrichten(R"({"ordner":")" + ordner + R"(","docks":["feed"]})"), "obs-laeuft");
  EXPECT_EQ(einrichten(R"({"ordner":")" + ordner + R"(","docks":["feed"],"schliessen":true})"), "docks");
  EXPECT_EQ(installiert.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(tragbar.wait_for(0s), std::future_status::timeout) << "the other OBS streams on";

  // With a fitting plugin the installed OBS's plugin folder changes, which
  // the portable OBS 29.0 loads too: its stream now counts.
  vantiro::test::legePluginAb("1.2.0", vantiro::test::pluginZip(), "30.0", "");
  auto& wieder = starteObs(programm + "/bin/64bit/obs64.exe");
  schreibeLog("");
  const std::string schliessen = R"({"ordner":")" + ordner + R"(","docks":["feed"],"schliessen":true})";
  EXPECT_EQ(einrichten(schliessen), "sendung");
  EXPECT_EQ(wieder.wait_for(0s), std::future_status::timeout);
  schreibeLog("09:05:01.001: ==== Streaming Start ====\n09:35:01.001: ==== Streaming Stop ====\n",
              portabel + "/config/obs-studio", "2026-12-15 09-01-10", "29.0.2");
  EXPECT_EQ(einrichten(schliessen), "plugin");
  EXPECT_EQ(wieder.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(tragbar.wait_for(0s), std::future_status::ready) << "closed with it";

  // Two instances of the installed OBS: the first streams, the second's log is newer.
  auto& eins = starteObs(programm + "/bin/64bit/obs64.exe");
  schreibeLog("09:05:01.001: ==== Streaming Start ====\n", "", "2026-12-15 10-00-00");
  auto& zwei = starteObs(programm + "/bin/64bit/obs64.exe");
  schreibeLog("", "", "2026-12-15 10-05-00");
  EXPECT_EQ(einrichten(schliessen), "sendung");
  EXPECT_EQ(eins.wait_for(0s), std::future_status::timeout);
  EXPECT_EQ(zwei.wait_for(0s), std::future_status::timeout);
  schreibeLog("09:05:01.001: ==== Streaming Start ====\n09:35:01.001: ==== Streaming Stop ====\n", "", "2026-12-15 10-00-00");
  EXPECT_EQ(einrichten(schliessen), "plugin");
  EXPECT_EQ(eins.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(zwei.wait_for(0s), std::future_status::ready);
}

// Work under way is never cut: an update asked for meanwhile (a reload of
// the page, a second page) waits for it, and an end signal lets it finish
// before the program ends. Here the work is a slow plugin download.
TEST_F(Einrichtung, NeitherAnUpdateNorAnEndSignalCutsTheWork) {
  std::string paket = vantiro::test::pluginZip();
  vantiro::test::legePluginAb("1.2.0", paket, "30.0", "", "vantiro-langsam.zip");
  const size_t stueck = std::max<size_t>(paket.size() / 20, 1);
  vantiro::test::steuere("POST", "/steuer/art?pfad=/uploads/obs-plugin/vantiro-langsam.zip&art=langsam:" +
                                     std::to_string(stueck) + ":150");
  auto antwort = std::async(std::launch::async, [&] {
    return hole(port, "/api/einrichten", kopf, "POST", R"({"docks":["feed","chat"]})");
  });
  bool laedt = false;
  for (int i = 0; i < 600 && !laedt; ++i) {
    auto s = json(hole(port, "/api/stand", kopf).koerper);
    laedt = s["arbeitet"].GetBool() && s["arbeit"].IsObject();
    if (!laedt) std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(laedt) << "the status tells that work runs";
  EXPECT_EQ(hole(port, "/api/selbst-update", kopf, "POST", "{}").koerper, "{\"ok\":false,\"spaeter\":true}\n");
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  auto r = antwort.get();
  EXPECT_EQ(r.status, 200);
  auto e = json(r.koerper);
  ASSERT_TRUE(e.HasMember("ergebnis")) << r.koerper;
  EXPECT_STREQ(e["ergebnis"]["weg"].GetString(), "plugin");
  EXPECT_EQ(vantiro::test::lies(plugins + "/bin/64bit/vantiro.dll"), "MZ-vantiro");
  EXPECT_TRUE(fs::exists(plugins + "/data/einrichter.json"));
  int status = 0;
  for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) != pid; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program ended by itself after the work";
  pid = 0;
  vantiro::test::steuere("DELETE", "/steuer/datei?pfad=/uploads/obs-plugin/stand.json");
}

// A plugin download that stalls ends after the test build's short stretch
// (the stand-in would hold it for 30 s, the limit is 180 s): the docks
// way, and the reply says why.
TEST_F(Einrichtung, AStalledPluginDownloadEndsWithItsReasonAndTheDocks) {
  vantiro::test::legePluginAb("1.2.0", vantiro::test::pluginZip(), "30.0", "", "vantiro-stockt.zip");
  vantiro::test::steuere("POST", "/steuer/art?pfad=/uploads/obs-plugin/vantiro-stockt.zip&art=stockt:100:30000");
  auto r = sende("/api/einrichten", R"({"docks":["feed","chat"]})");
  ASSERT_TRUE(r.HasMember("ergebnis"));
  EXPECT_STREQ(r["ergebnis"]["weg"].GetString(), "docks");
  ASSERT_TRUE(r.HasMember("hinweis"));
  EXPECT_STREQ(r["hinweis"].GetString(),
               "Der Download des Plugins kam nicht voran. Deshalb sind die Docks als Browser-Docks eingerichtet.");
  EXPECT_FALSE(fs::exists(plugins));
  fremdesUnberuehrt();
  EXPECT_TRUE(json(hole(port, "/api/stand", kopf).koerper)["arbeit"].IsNull());
  vantiro::test::steuere("DELETE", "/steuer/datei?pfad=/uploads/obs-plugin/stand.json");
}

// Everything that can fail comes before OBS is closed. The plugin is
// downloaded while OBS still runs: the user cancels it, the reply says so,
// nothing in OBS's settings or plugin folders changed, and OBS never closed.
// A settings change that would be refused is refused while OBS runs.
TEST_F(Einrichtung, NothingThatCanFailComesAfterOBSIsClosed) {
  // 4 MiB at 80 KiB/s: steady for a minute, never counted as stalled.
  vantiro::test::legePluginAb("1.2.0", std::string(4 << 20, 'x'), "30.0", "", "vantiro-langsam.zip");
  vantiro::test::steuere("POST", "/steuer/art?pfad=/uploads/obs-plugin/vantiro-langsam.zip&art=langsam:8192:100");
  EXPECT_EQ(hole(port, "/api/abbrechen", kopf, "POST").koerper, "{\"ok\":false}\n") << "no download runs";

  std::string exe = programm + "/bin/64bit/obs64.exe", aufruf = programm + "/bin/64bit/aufruf.txt";
  auto& obs = starteObs(exe);
  schreibeLog("");
  size_t vorher = sicherungen();

  auto antwort = std::async(std::launch::async, [&] {
    return hole(port, "/api/einrichten", kopf, "POST", R"({"docks":["feed","chat"],"schliessen":true})");
  });
  bool laedt = false;
  for (int i = 0; i < 600 && !laedt; ++i) {
    auto s = json(hole(port, "/api/stand", kopf).koerper);
    laedt = s["arbeit"].IsObject() && std::string(s["arbeit"]["schritt"].GetString()) == "download";
    if (!laedt) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(laedt);
  EXPECT_EQ(obs.wait_for(0s), std::future_status::timeout) << "OBS runs while the plugin downloads";
  EXPECT_EQ(hole(port, "/api/abbrechen", kopf, "POST").koerper, "{\"ok\":true}\n");
  auto r = antwort.get();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.koerper, "{\"status\":\"abgebrochen\"}\n");
  EXPECT_EQ(obs.wait_for(0s), std::future_status::timeout) << "never closed";
  EXPECT_EQ(vantiro::test::lies(datei), einstellungen);
  EXPECT_FALSE(fs::exists(plugins));
  EXPECT_FALSE(fs::exists(ordner + "/plugin_config/vantiro"));
  EXPECT_EQ(sicherungen(), vorher);
  EXPECT_TRUE(json(hole(port, "/api/stand", kopf).koerper)["arbeit"].IsNull());
  vantiro::test::steuere("DELETE", "/steuer/datei?pfad=/uploads/obs-plugin/stand.json");

  // A settings change that OBS would not see (the docks behind a line "[]",
  // where OBS stops reading) is refused while OBS still runs.
  const std::string gestoppt = "[General]\r\nName=x\r\n[]\r\n[BasicWindow]\r\nExtraBrowserDocks=[]\r\n";
  vantiro::test::schreibe(datei, gestoppt);
  auto f = hole(port, "/api/einrichten", kopf, "POST", R"({"docks":["feed"],"schliessen":true})");
  EXPECT_EQ(f.status, 400) << f.koerper;
  EXPECT_NE(f.koerper.find("nur bis zu einer Zeile"), std::string::npos) << f.koerper;
  EXPECT_EQ(obs.wait_for(0s), std::future_status::timeout) << "refused with OBS still running";
  EXPECT_EQ(vantiro::test::lies(datei), gestoppt);
  EXPECT_EQ(sicherungen(), vorher);

  // The OBS the program starts closes as any OBS does (it inherited no
  // blocked end signal): the next set-up that may close it, closes it.
  vantiro::test::schreibe(datei, einstellungen);
  EXPECT_EQ(einrichten(R"({"docks":["feed"],"schliessen":true})"), "docks");
  EXPECT_EQ(obs.wait_for(0s), std::future_status::ready);
  for (int i = 0; i < 200 && fs::exists(aufruf); ++i) fs::remove(aufruf);
  sende("/api/obs-starten", "{}");
  for (int i = 0; i < 200 && !fs::exists(aufruf); ++i) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(fs::exists(aufruf)) << "started by the program";
  std::vector<pid_t> wieder;
  for (const auto& p : vantiro::test::procProzesse())
    if (p.programm == exe) wieder.push_back(p.pid);
  ASSERT_FALSE(wieder.empty());
  schreibeLog("");
  EXPECT_EQ(einrichten(R"({"docks":["feed"],"schliessen":true})"), "docks");
  for (pid_t w : wieder) EXPECT_NE(kill(w, 0) == 0 && fs::exists("/proc/" + std::to_string(w) + "/exe"), true) << w;
  for (pid_t w : wieder) kill(w, SIGKILL);
}

// Debian's OBS Studio (29.0.2) as the OBS, under Xvfb: a real OBS process
// started from a copy of its program named obs64.exe in a program folder,
// with its own home, settings seeded so that no first-run wizard appears, a
// small x264 profile that records into the test's folder at a high bitrate
// (the file grows at once), and F10 bound to Stop Recording. Debian's OBS has
// no browser docks: it keeps the ExtraBrowserDocks key without showing it.
struct EchtesObs : Programm {
  std::string programm = d / "OBS";
  std::string heim = d / "obs-heim";
  std::string ordner = heim + "/.config/obs-studio";
  std::string datei = ordner + "/global.ini";  // OBS 29 keeps its docks in global.ini
  std::string aufnahmen = d / "Aufnahmen";
  const std::string fremd = R"(ExtraBrowserDocks=[{"title": "Mein Dock", "url": "https://example.com/mein", "uuid": "f1"}])";
  pid_t xvfb = 0;
  std::string anzeige;
  std::deque<std::pair<pid_t, std::future<int>>> obs;  // each with its exit code once it has ended

  void SetUp() override {
    Programm::SetUp();
    ASSERT_TRUE(fs::exists("/usr/bin/obs")) << "Debian's obs-studio is not installed (scripts/setup.sh installs it)";
    starteXvfb();
    fs::create_directories(programm + "/bin/64bit");
    fs::copy_file("/usr/bin/obs", programm + "/bin/64bit/obs64.exe");  // a link would not do: the process's program file counts
    fs::create_directories(ordner + "/basic/profiles/Test");
    fs::create_directories(ordner + "/basic/scenes");
    fs::create_directories(aufnahmen);
    vantiro::test::schreibe(datei,
                            "[General]\nFirstRun=true\nLastVersion=486539266\nPre19Defaults=false\nPre21Defaults=false\n"
                            "Pre23Defaults=false\nPre24.1Defaults=false\n\n[Basic]\nProfile=Test\nProfileDir=Test\n"
                            "SceneCollection=Test\nSceneCollectionFile=Test\n\n[BasicWindow]\n" + fremd + "\n");
    vantiro::test::schreibe(ordner + "/basic/profiles/Test/basic.ini",
                            "[General]\nName=Test\n\n[Video]\nBaseCX=160\nBaseCY=90\nOutputCX=160\nOutputCY=90\nFPSType=0\n"
                            "FPSCommon=30\n\n[Output]\nMode=Simple\n\n[SimpleOutput]\nFilePath=" + aufnahmen +
                            "\nRecFormat=mkv\nVBitrate=8000\nRecQuality=Stream\nStreamEncoder=x264\nRecEncoder=x264\n"
                            "Preset=ultrafast\n\n[Hotkeys]\nOBSBasic.StopRecording={\"bindings\":[{\"key\":\"OBS_KEY_F10\"}]}\n");
    // Without a scene collection OBS 29 ignores --startrecording.
    vantiro::test::schreibe(ordner + "/basic/scenes/Test.json",
                            R"({"current_scene":"Szene","current_program_scene":"Szene","scene_order":[{"name":"Szene"}],)"
                            R"("name":"Test","sources":[{"id":"scene","versioned_id":"scene","name":"Szene",)"
                            R"("settings":{"items":[],"id_counter":0}}],"groups":[],"transitions":[]})");
    vantiro::test::steuere("DELETE", "/steuer/datei?pfad=/uploads/obs-plugin/stand.json");
    starteVerbunden(programm, ordner);
  }
  void TearDown() override {
    for (auto& [pid, ende] : obs)
      if (ende.valid() && ende.wait_for(0s) != std::future_status::ready) kill(pid, SIGKILL);
    obs.clear();
    Programm::TearDown();
    if (xvfb > 0) {
      kill(xvfb, SIGTERM);
      waitpid(xvfb, nullptr, 0);
    }
  }
  // Xvfb on a free display, which it names on the pipe.
  void starteXvfb() {
    int rohr[2];
    ASSERT_EQ(pipe(rohr), 0);
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    posix_spawn_file_actions_adddup2(&a, rohr[1], 3);
    posix_spawn_file_actions_addopen(&a, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>("3"),
                    const_cast<char*>("-screen"), const_cast<char*>("0"), const_cast<char*>("1024x768x24"),
                    const_cast<char*>("-nolisten"), const_cast<char*>("tcp"), nullptr};
    ASSERT_EQ(posix_spawnp(&xvfb, "Xvfb", &a, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&a);
    close(rohr[1]);
    char puffer[32] = {};
    ssize_t n = read(rohr[0], puffer, sizeof puffer - 1);
    close(rohr[0]);
    ASSERT_GT(n, 0) << "Xvfb did not start";
    anzeige = ":" + std::string(puffer, static_cast<size_t>(n - (puffer[n - 1] == '\n')));
  }
  // Starts OBS as a user would, optionally recording from the start.
  pid_t starteObs(bool aufnahme) {
    std::string exe = programm + "/bin/64bit/obs64.exe";
    std::vector<std::string> args = {exe, "--multi"};
    if (aufnahme) args.push_back("--startrecording");
    std::vector<std::string> env = {"HOME=" + heim, "DISPLAY=" + anzeige, "LIBGL_ALWAYS_SOFTWARE=1", "PATH=/usr/bin:/bin",
                                    "LANG=C.UTF-8"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    posix_spawn_file_actions_addopen(&a, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&a, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&a, (programm + "/bin/64bit").c_str());
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &a, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&a);
    obs.emplace_back(pid, std::async(std::launch::async, [pid] {
                       int status = 0;
                       waitpid(pid, &status, 0);
                       return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                     }));
    return pid;
  }
  std::future<int>& ende(pid_t pid) {
    for (auto& [p, e] : obs)
      if (p == pid) return e;
    throw std::logic_error("no such OBS");
  }
  std::string neuesterLog() {
    std::string neuester;
    fs::file_time_type zeit;
    if (fs::exists(ordner + "/logs"))
      for (const auto& e : fs::directory_iterator(ordner + "/logs"))
        if (neuester.empty() || e.last_write_time() > zeit) {
          neuester = e.path().string();
          zeit = e.last_write_time();
        }
    return neuester.empty() ? "" : vantiro::test::lies(neuester);
  }
  static bool warteBis(const std::function<bool()>& ok, std::chrono::seconds grenze = 30s) {
    for (auto bis = std::chrono::steady_clock::now() + grenze; std::chrono::steady_clock::now() < bis;
         std::this_thread::sleep_for(100ms))
      if (ok()) return true;
    return ok();
  }
  size_t logs() {
    size_t n = 0;
    if (fs::exists(ordner + "/logs"))
      for ([[maybe_unused]] const auto& e : fs::directory_iterator(ordner + "/logs")) ++n;
    return n;
  }
  // Runs a tool on the X display; its exit code.
  int xwerkzeug(std::vector<std::string> args) {
    std::string programm = args.front();
    args.erase(args.begin());
    auto r = vantiro::laufe(vantiro::Kind{.programm = programm, .argumente = args, .umgebung = {{"DISPLAY", anzeige}}});
    return r ? r->code : -1;
  }
  // Once the OBS just started has written a log of its own, is up and shows
  // its window. Closed in the moment right after, Debian's OBS 29 under Xvfb
  // can deadlock or crash in its shutdown (its main thread and its graphics
  // thread both on the X connection): it is given two seconds to settle, as
  // a person takes longer anyway.
  bool hochgefahren(size_t logsVorher) {
    if (!warteBis([&] { return logs() > logsVorher && neuesterLog().find("==== Startup complete") != std::string::npos; }))
      return false;
    if (!warteBis([&] { return xwerkzeug({"xdotool", "search", "--onlyvisible", "--name", "^OBS "}) == 0; })) return false;
    std::this_thread::sleep_for(2s);
    return true;
  }
  uintmax_t aufnahmeGroesse() {
    uintmax_t n = 0;
    for (const auto& e : fs::directory_iterator(aufnahmen)) n += e.file_size();
    return n;
  }
  std::string sende(const std::string& pfad, const std::string& koerper) {
    auto r = hole(port, pfad, kopf, "POST", koerper);
    EXPECT_EQ(r.status, 200) << pfad << ": " << r.koerper;
    auto j = json(r.koerper);
    if (j.HasMember("ergebnis")) return j["ergebnis"]["weg"].GetString();
    return j.HasMember("status") ? j["status"].GetString() : r.koerper;
  }
  std::string docksZeile() {
    std::string inhalt = vantiro::test::lies(datei);
    size_t a = inhalt.find("\nExtraBrowserDocks=");
    return a == std::string::npos ? "" : inhalt.substr(a + 1, inhalt.find('\n', a + 1) - a - 1);
  }
};

TEST_F(EchtesObs, NeverClosedWhileRecordingClosedPolitelyOtherwise) {
  const std::string alles = R"({"docks":["feed","chat"],"schliessen":true,"keinStream":true})";
  // Recording: set-up and removal answer "sendung", OBS records on.
  pid_t aufnehmend = starteObs(true);
  ASSERT_TRUE(hochgefahren(0)) << neuesterLog();
  ASSERT_NE(neuesterLog().find("==== Recording Start"), std::string::npos) << neuesterLog();
  ASSERT_TRUE(warteBis([&] { return aufnahmeGroesse() > 0; }));
  std::string vorher = vantiro::test::lies(datei);
  uintmax_t groesse = aufnahmeGroesse();
  EXPECT_EQ(sende("/api/einrichten", alles), "sendung");
  EXPECT_EQ(sende("/api/entfernen", alles), "sendung");
  EXPECT_TRUE(warteBis([&] { return aufnahmeGroesse() > groesse; })) << "the recording goes on";
  EXPECT_EQ(ende(aufnehmend).wait_for(0s), std::future_status::timeout) << "OBS still runs";
  EXPECT_EQ(vantiro::test::lies(datei), vorher) << "nothing changed";

  // Stopped by its hotkey: closed politely, the docks written after its exit.
  ASSERT_EQ(xwerkzeug({"xdotool", "key", "F10"}), 0);
  ASSERT_TRUE(warteBis([&] { return neuesterLog().find("==== Recording Stop") != std::string::npos; }));
  EXPECT_EQ(sende("/api/einrichten", R"({"docks":["feed","chat"],"schliessen":true})"), "docks");
  ASSERT_EQ(ende(aufnehmend).wait_for(0s), std::future_status::ready);
  EXPECT_EQ(ende(aufnehmend).get(), 0) << "a clean exit";
  EXPECT_NE(neuesterLog().find("==== Shutting down"), std::string::npos);
  std::string unsere = docksZeile();
  auto ini = vantiro::iniAusInhalt(datei, vantiro::test::lies(datei));
  ASSERT_TRUE(ini);
  auto gelesen = vantiro::LeseDocks(*ini, vantiro::ObsLeser::bis29_0);
  EXPECT_EQ(vantiro::Unsere(gelesen.liste, gelesen.zustand), (std::vector<std::string>{"feed", "chat"}));
  EXPECT_EQ(gelesen.liste.size(), 3u) << "and the foreign dock";

  // OBS's own rewrite of its settings at its next clean exit keeps our line byte for byte.
  size_t n = logs();
  pid_t wieder = starteObs(false);
  ASSERT_TRUE(hochgefahren(n));
  kill(wieder, SIGINT);
  ASSERT_EQ(ende(wieder).wait_for(30s), std::future_status::ready);
  EXPECT_EQ(ende(wieder).get(), 0);
  EXPECT_EQ(docksZeile(), unsere);

  // Removal closes it again and leaves exactly the foreign dock.
  n = logs();
  pid_t zuletzt = starteObs(false);
  ASSERT_TRUE(hochgefahren(n));
  EXPECT_EQ(sende("/api/entfernen", R"({"schliessen":true})"), "entfernt");
  ASSERT_EQ(ende(zuletzt).wait_for(0s), std::future_status::ready);
  EXPECT_EQ(ende(zuletzt).get(), 0);
  EXPECT_EQ(docksZeile(), fremd);
}

}  // namespace
