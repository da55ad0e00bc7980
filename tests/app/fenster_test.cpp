// The program's own window, under Wine, with a stand-in for the WebView2
// runtime registered where the Evergreen runtime registers itself (for the
// current user). With it the program opens its window and nothing in the
// browser; with a runtime that fails at any step it opens the page in the
// browser instead, and keeps serving it.
//   PROGRAMM       the Windows program file; STARTER=wine
//   ATTRAPPE       the stand-in runtime DLL
//   ATTRAPPE_OHNE  the same without the entry point
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/text.h"
#include "tests/support/dateien.h"
#include "tests/support/http.h"
#include "tests/support/dienst.h"
#include "tests/support/programm_lauf.h"
#include "tests/support/zip.h"

namespace vantiro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The runtime registers per user, or per machine in the 32-bit view.
const std::string schluessel = "Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::string proNutzer = "'HKCU\\" + schluessel + "'", proMaschine = "'HKLM\\" + schluessel + "' /reg:32";

void loescheRegistrierung() {
  for (const auto& ort : {proNutzer, proMaschine}) std::system(("wine reg delete " + ort + " /f >/dev/null 2>&1").c_str());
}

std::string windowsPfad(std::string p) {
  for (char& c : p)
    if (c == '/') c = '\\';
  return "Z:" + p;
}

struct Fenster : test::ProgrammLauf {
  std::string protokoll = d / "laufzeit.txt";

  void TearDown() override {
    beendeAlle();
    loescheRegistrierung();
  }
  // A runtime folder named by its version, registered, with the DLL in place.
  void richteEin(const std::string& version, const std::string& dll, const std::string& ort = proNutzer) {
    std::string ordner = d / ("Laufzeit/" + version);
    fs::create_directories(ordner + "/EBWebView/x64");
    if (!dll.empty()) fs::copy_file(dll, ordner + "/EBWebView/x64/EmbeddedBrowserWebView.dll");
    std::string befehl = "wine reg add " + ort + " /v EBWebView /t REG_SZ /d '" + windowsPfad(ordner) +
                         "' /f >/dev/null 2>&1";
    ASSERT_EQ(std::system(befehl.c_str()), 0) << befehl;
  }
  pid_t starteMit(const std::string& modus = "") {
    return starte({"VANTIRO_WV2_AUFZEICHNUNG=" + windowsPfad(protokoll), "VANTIRO_WV2_MODUS=" + modus});
  }
  std::vector<std::string> zeilen() { return test::zeilen(protokoll); }
  bool warteAufZeile(const std::string& zeile, std::chrono::seconds grenze) {
    for (auto bis = std::chrono::steady_clock::now() + grenze; std::chrono::steady_clock::now() < bis;) {
      for (const auto& z : zeilen())
        if (z == zeile) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  std::string zeileMit(const std::string& anfang) {
    for (const auto& z : zeilen())
      if (z.starts_with(anfang)) return z;
    return "";
  }
};

TEST_F(Fenster, OpensItsWindowOnThePageAndClosingItEndsTheProgram) {
  ASSERT_FALSE(test::wert("ATTRAPPE").empty());
  richteEin("120.0.2210.91", test::wert("ATTRAPPE"));
  pid_t pid = starteMit();
  ASSERT_TRUE(warteAufZeile("schliesse", 60s)) << "the stand-in saw no window";
  auto zu = std::chrono::steady_clock::now();
  EXPECT_EQ(warteAufEnde(pid, 5s), 0) << "WM_CLOSE ends the program with code 0";
  std::printf("the program ended %lld ms after WM_CLOSE was posted\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - zu).count()));

  std::string umgebung = zeileMit("umgebung ");
  EXPECT_TRUE(std::regex_match(umgebung, std::regex(R"(umgebung ordner=C:\\users\\[^\\]+\\AppData\\Local\\vantiro-fuer-OBS\\WebView art=0 pruefen=1 optionen=0)")))
      << umgebung;
  for (const char* z : {"entwicklerwerkzeuge 0", "kontextmenues 0", "statusleiste 0", "browser-sichtbar 1",
                        "titel Vantiro für OBS gefunden=1", "sichtbar 1", "verkleinert 520x640",
                        "navigation https://example.org/fremd abgebrochen=1",
                        "navigation file:///C:/windows/win.ini abgebrochen=1",
                        "neues-fenster https://example.org/neu erledigt=1",
                        "neues-fenster https://example.org/popup erledigt=1", "controller-zu",
                        "hintergrund FF0C0916"})
    EXPECT_NE(zeileMit(z), "") << "missing: " << z << "\n" << test::lies(protokoll);
  // 620 × 880 at 96 DPI, unless the screen is lower: Wine's screen without a
  // display is 1024 × 768, where the window takes the work area's height.
  std::smatch groesse;
  std::string client = zeileMit("client "), hoehe = zeileMit("fensterhoehe ");
  ASSERT_TRUE(std::regex_match(client, groesse, std::regex(R"(client 620x(\d+) dpi 96)"))) << client;
  if (groesse[1] != "880") {
    std::smatch h;
    ASSERT_TRUE(std::regex_match(hoehe, h, std::regex(R"(fensterhoehe (\d+) arbeitsbereich (\d+) oben 0)"))) << hoehe;
    EXPECT_EQ(h[1], h[2]) << "a window that does not fit fills the work area's height";
    EXPECT_LT(std::stoi(groesse[1]), 880);
  }
  std::string seite = zeileMit("navigiere ");
  std::smatch treffer;
  ASSERT_TRUE(std::regex_match(seite, treffer, std::regex(R"(navigiere (http://127\.0\.0\.1:\d+/#[0-9a-f]{32}))"))) << seite;
  std::string herkunft = treffer[1].str().substr(0, treffer[1].str().find("/#"));
  EXPECT_NE(zeileMit("navigation " + treffer[1].str() + " abgebrochen=0"), "") << "the page itself is shown";
  EXPECT_NE(zeileMit("navigation " + herkunft + "/weiter abgebrochen=0"), "") << "and its own paths";
  EXPECT_NE(zeileMit("navigation " + herkunft + "@evil.example/ abgebrochen=1"), "") << "another host behind user info";
  EXPECT_NE(zeileMit("navigation " + herkunft + "0/ abgebrochen=1"), "") << "a longer port";
  EXPECT_EQ(zeileMit("unerwartet"), "") << "a slot the program should not call";
  EXPECT_EQ(zeileMit("falsche-iid"), "") << "a handler that does not answer to its interface";
  // Only the other web addresses the user clicked went to the browser: never
  // the page, a file, or what a script asked for.
  for (int i = 0; i < 200 && geoeffnet().size() < 3; ++i) std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(500ms);
  auto browser = geoeffnet();
  std::sort(browser.begin(), browser.end());
  // (Wine's hand-off drops the user info of the first: "http://evil.example/".)
  ASSERT_EQ(browser.size(), 3u) << browser.size();
  EXPECT_NE(browser[0].find("evil.example/"), std::string::npos) << browser[0];
  EXPECT_EQ(browser[1], "https://example.org/fremd");
  EXPECT_EQ(browser[2], "https://example.org/neu");
}

// The user's session ends (log-off, shutdown) while a set-up downloads the
// plugin, with the program's window and without it (the page in the
// browser): the program lets Windows end the session, and ends only after
// the set-up has finished, with code 0.
TEST_F(Fenster, TheEndOfTheSessionWaitsForTheWork) {
  const std::string dienst = test::wert("DIENST"), sitzungEnde = test::wert("SITZUNG_ENDE");
  ASSERT_FALSE(dienst.empty()) << "DIENST is not set";
  ASSERT_FALSE(sitzungEnde.empty()) << "SITZUNG_ENDE is not set";
  // An installed OBS's settings, a connection, and a plugin package whose
  // download takes a few seconds and then fails its check (the docks way is
  // taken: nothing goes into the prefix's own ProgramData).
  std::string obs = d / "obs";
  fs::create_directories(d / "konfig/vantiro-fuer-OBS");
  test::schreibe(d / "konfig/vantiro-fuer-OBS/verbindung.json",
                 R"({"kanal":"kanal","docks":[{"id":"feed","titel":"Feed","url":")" + dienst + R"(/dock/feed"}]})");
  std::string paket = test::pluginZip();
  test::legeAb("/uploads/obs-plugin/vantiro-sitzung.zip", paket, dienst);
  test::legeAb("/uploads/obs-plugin/stand.json",
               test::signiertMitTestschluessel(R"({"version":"1.2.0","datei":"vantiro-sitzung.zip","sha256":")" +
                                               sha256Hex(paket + "anders") + R"(","obsMin":"30.0","obsMax":""})"),
               dienst);
  test::steuere("POST", "/steuer/art?pfad=/uploads/obs-plugin/vantiro-sitzung.zip&art=langsam:" +
                            std::to_string(std::max<size_t>(paket.size() / 20, 1)) + ":150", "", dienst);
  for (bool mitFenster : {true, false}) {
    SCOPED_TRACE(mitFenster ? "with the window" : "the page in the browser");
    fs::remove_all(obs);
    fs::create_directories(obs + "/logs");
    test::schreibe(obs + "/global.ini", "[General]\r\n");
    test::schreibe(obs + "/user.ini", "[BasicWindow]\r\n");
    test::schreibe(obs + "/logs/2026-12-15 09-01-10.txt", "09:01:10.123: OBS 31.0.2 (64-bit, windows)\n");
    fs::remove(protokoll);
    fs::remove(aufzeichnung);
    fs::remove(d / "los");
    if (mitFenster)
      richteEin("120.0.2210.91", test::wert("ATTRAPPE"));
    else
      loescheRegistrierung();
    pid_t pid = starte({"VANTIRO_WV2_AUFZEICHNUNG=" + windowsPfad(protokoll), "VANTIRO_WV2_MODUS=sitzungsende",
                        "VANTIRO_WV2_LOS=" + windowsPfad(d / "los"), "VANTIRODOCKS_ORDNER=" + windowsPfad(obs),
                        "VANTIRODOCKS_PROGRAMM=" + windowsPfad(d / "kein-programm")});
    std::string seite;
    for (int i = 0; i < 1200 && seite.empty(); ++i) {
      if (mitFenster) {
        if (auto z = zeileMit("navigiere "); !z.empty()) seite = z.substr(std::string("navigiere ").size());
      } else {
        for (const auto& z : geoeffnet())
          if (z.starts_with("http://127.0.0.1:")) seite = z;
      }
      if (seite.empty()) std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(seite.empty()) << "no page";
    auto [port, token] = test::zerlegeAdresse(seite);
    const test::Kopf kopf{{"X-Fenster", token}, {"X-Sprache", "en"}};
    auto antwort = std::async(std::launch::async, [&, port = port] {
      return test::hole(port, "/api/einrichten", kopf, "POST", R"({"docks":["feed"]})");
    });
    bool arbeitet = false;
    for (int i = 0; i < 600 && !arbeitet; ++i) {
      arbeitet = test::hole(port, "/api/stand", kopf).koerper.find("\"arbeitet\":true") != std::string::npos;
      if (!arbeitet) std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(arbeitet);
    std::string frage;
    if (mitFenster) {
      test::schreibe(d / "los", "");
    } else {
      // Windows asks every top-level window, the hidden one included.
      std::string befehl = "wine '" + sitzungEnde + "' 2>/dev/null";
      FILE* aus = popen(befehl.c_str(), "r");
      ASSERT_NE(aus, nullptr);
      char zeile[64] = {};
      if (std::fgets(zeile, sizeof zeile, aus)) frage = zeile;
      pclose(aus);
    }
    auto r = antwort.get();
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.koerper.find("\"weg\":\"docks\""), std::string::npos) << r.koerper;
    EXPECT_EQ(warteAufEnde(pid, 30s), 0) << "the program ends with code 0 once the work is done\n" << test::lies(protokoll);
    EXPECT_NE(test::lies(obs + "/user.ini").find("/dock/feed"), std::string::npos) << "the docks are written";
    if (mitFenster) {
      EXPECT_NE(zeileMit("abfrage 1"), "") << "the session may end\n" << test::lies(protokoll);
      EXPECT_EQ(zeileMit("sitzung-geht-weiter"), "") << "the program ends inside WM_ENDSESSION";
      // Wine keeps no reason; Windows shows it on the shutdown screen.
      std::printf("%s\n", zeileMit("sperrgrund").c_str());
    } else {
      EXPECT_EQ(trimme(frage), "abfrage 1");
    }
    beendeAlle();
  }
}

// The browser's processes can end (a GPU driver reset, a crash): the page's
// own process is reloaded in the window, while a page that does not answer
// for a while is waited for (neither reloaded nor given up); without the browser process the
// blank window goes and the page opens in the default browser, served on.
// An older runtime without the second controller interface keeps the
// default background and works all the same.
TEST_F(Fenster, AnEndedBrowserProcessNeverLeavesABlankWindow) {
  richteEin("120.0.2210.91", test::wert("ATTRAPPE"));
  for (const std::string modus : {"seite-weg", "seite-haengt", "alt"}) {
    SCOPED_TRACE(modus);
    fs::remove(protokoll);
    pid_t pid = starteMit(modus);
    ASSERT_TRUE(warteAufZeile("schliesse", 60s)) << test::lies(protokoll);
    EXPECT_EQ(warteAufEnde(pid, 5s), 0);
    EXPECT_EQ(zeileMit("neu-geladen") != "", modus == "seite-weg") << "a page that does not answer is waited for\n"
                                                                   << test::lies(protokoll);
    EXPECT_EQ(zeileMit("hintergrund") != "", modus != "alt");
    EXPECT_EQ(zeileMit("unerwartet"), "");
    EXPECT_EQ(zeileMit("falsche-iid"), "");
    beendeAlle();
  }

  // The browser gone, or a page that fails again after three reloads.
  for (const auto& [modus, neuGeladen] : {std::pair{std::string("browser-weg"), 0}, std::pair{std::string("seite-immer-weg"), 3}}) {
    SCOPED_TRACE(modus);
    fs::remove(protokoll);
    std::this_thread::sleep_for(1s);  // links clicked in the runs before arrive first
    fs::remove(aufzeichnung);
    pid_t pid = starteMit(modus);
    ASSERT_TRUE(warteAufZeile("controller-zu", 60s)) << "the window closes its dead browser\n" << test::lies(protokoll);
    std::string seite;
    for (int i = 0; i < 600 && seite.empty(); ++i) {
      for (const auto& z : geoeffnet())
        if (z.starts_with("http://127.0.0.1:")) seite = z;
      if (seite.empty()) std::this_thread::sleep_for(50ms);
    }
    auto [port, token] = test::zerlegeAdresse(seite);
    ASSERT_NE(port, 0) << "the page went to the default browser";
    EXPECT_EQ(test::hole(port, "/api/stand", {{"X-Fenster", token}}).status, 200);
    EXPECT_EQ(warteAufEnde(pid, 300ms), -1) << "still running";
    auto protokollZeilen = zeilen();
    EXPECT_EQ(std::count(protokollZeilen.begin(), protokollZeilen.end(), "neu-geladen"), neuGeladen);
    EXPECT_EQ(zeileMit("unerwartet"), "");
    beendeAlle();
  }
}

// On a small screen at a large scale (1366 × 768 at 125 %, here Wine's
// 1024 × 768 at 120 DPI) the smallest window still fits the work area.
TEST_F(Fenster, TheSmallestWindowFitsTheWorkArea) {
  const std::string desktop = "'HKCU\\Control Panel\\Desktop'";
  std::system(("wine reg add " + desktop + " /v LogPixels /t REG_DWORD /d 120 /f >/dev/null 2>&1").c_str());
  richteEin("120.0.2210.91", test::wert("ATTRAPPE"));
  pid_t pid = starteMit();
  bool gesehen = warteAufZeile("schliesse", 60s);
  std::system(("wine reg delete " + desktop + " /v LogPixels /f >/dev/null 2>&1").c_str());
  ASSERT_TRUE(gesehen) << test::lies(protokoll);
  EXPECT_EQ(warteAufEnde(pid, 5s), 0);
  std::smatch m;
  std::string client = zeileMit("client "), kleinst = zeileMit("kleinstes-fenster ");
  std::printf("%s; %s\n", client.c_str(), kleinst.c_str());
  ASSERT_TRUE(client.ends_with(" dpi 120")) << "the larger scale did not take: " << client;
  ASSERT_TRUE(std::regex_match(kleinst, m, std::regex(R"(kleinstes-fenster (\d+)x(\d+) arbeitsbereich (\d+)x(\d+))")))
      << kleinst;
  EXPECT_LE(std::stoi(m[1]), std::stoi(m[3]));
  // 640 at 120 DPI with its frame is taller than the screen: held to it.
  EXPECT_EQ(std::stoi(m[2]), std::stoi(m[4]));
}

// Most PCs have the runtime per machine, registered in the 32-bit view.
TEST_F(Fenster, FindsARuntimeInstalledForTheMachine) {
  richteEin("131.0.2903.70", test::wert("ATTRAPPE"), proMaschine);
  pid_t pid = starteMit();
  EXPECT_TRUE(warteAufZeile("schliesse", 60s)) << "no window";
  EXPECT_EQ(warteAufEnde(pid, 5s), 0);
}

// Whatever step fails, the page opens in the browser instead, within a few
// seconds, and the program keeps answering it.
TEST_F(Fenster, EveryFailureOfTheRuntimeFallsBackToTheBrowser) {
  struct Fall {
    const char* name;
    std::string version, dll, modus;
    bool registriert = true;
  };
  const Fall faelle[] = {
      {"no runtime registered", "", "", "", false},
      {"the DLL is missing", "120.0.2210.91", "", ""},
      {"a runtime older than 86.0.616.0", "86.0.615.9", test::wert("ATTRAPPE"), ""},
      {"the entry point is missing", "120.0.2210.91", test::wert("ATTRAPPE_OHNE"), ""},
      {"the entry point fails", "120.0.2210.91", test::wert("ATTRAPPE"), "einstieg"},
      {"the environment fails", "120.0.2210.91", test::wert("ATTRAPPE"), "umgebung"},
      {"the controller never comes", "120.0.2210.91", test::wert("ATTRAPPE"), "haengt"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    loescheRegistrierung();
    fs::remove_all(d / "Laufzeit");
    fs::remove(aufzeichnung);
    fs::remove(protokoll);
    if (f.registriert) richteEin(f.version, f.dll);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = starteMit(f.modus);
    auto [port, token] = warteAufSeite(1);
    ASSERT_NE(port, 0) << "no page in the browser";
    std::printf("%s: the page opened in the browser after %lld ms\n", f.name,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()));
    EXPECT_EQ(test::hole(port, "/api/stand", {{"X-Fenster", token}}).status, 200);
    EXPECT_EQ(warteAufEnde(pid, 300ms), -1) << "still running";
    if (f.modus == "haengt") {
      EXPECT_NE(zeileMit("controller"), "") << "the runtime was asked";
    }
    EXPECT_EQ(zeileMit("unerwartet"), "");
    beendeAlle();
  }
}

}  // namespace
}  // namespace vantiro
