#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <thread>
#include <tuple>
#include <vector>

#include "app/start.h"
#include "obs/steuerung.h"
#include "core/text.h"
#include "platform/meldung.h"
#include "platform/ordner.h"
#include "platform/pfad.h"
#include "tests/support/http.h"
#include "tests/support/schutz.h"
#ifdef _WIN32
#endif

namespace vantiro {
namespace {

using namespace std::chrono_literals;

// What start-up handed to the window shell and its neighbours.
struct Aufzeichnung {
  std::mutex m;
  FensterOptionen optionen;
  void* gefaerbt = nullptr;
  std::string adresse;
  int statusImFenster = 0;
  bool zerstoert = false;
  std::string meldung;
  int imBrowser = 0;  // times the page was handed to the default browser
};

Fenster* const einFenster = reinterpret_cast<Fenster*>(0x10);
void* const einHandle = reinterpret_cast<void*>(0x20);

StartUmgebung umgebung(Aufzeichnung& a, bool fenster) {
  StartUmgebung u;
  u.schale.erzeuge = [&a, fenster](const FensterOptionen& o) {
    a.optionen = o;
    return fenster ? einFenster : nullptr;
  };
  u.schale.handle = [](Fenster* f) { return f == einFenster ? einHandle : nullptr; };
  u.schale.groesse = [](Fenster*, int, int, GroessenHinweis) {};
  u.schale.navigiere = [&a](Fenster*, const std::string& adresse) { a.adresse = adresse; };
  u.schale.schleife = [&a](Fenster*) {
    // While the window is open the page can reach the interface.
    auto [port, token] = test::zerlegeAdresse(a.adresse);
    a.statusImFenster = test::hole(port, "/api/stand", {{"X-Fenster", token}}).status;
    return FensterEnde::geschlossen;
  };
  u.schale.zerstoere = [&a](Fenster* f) { a.zerstoert = f == einFenster; };
  u.titelleiste = [&a](void* h) { a.gefaerbt = h; };
  u.oeffneSeite = [&a](const std::string& adresse) -> std::expected<void, std::string> {
    std::lock_guard l(a.m);
    a.adresse = adresse;
    ++a.imBrowser;
    return {};
  };
  u.meldung = [&a](const std::string& text) {
    std::lock_guard l(a.m);
    a.meldung = text;
  };
  return u;
}

// The window's address carries the token; the browser's a one-time code.
const std::regex seitenAdresse(R"(http://127\.0\.0\.1:[0-9]+/#[0-9a-f]{32})");
const std::regex browserSeite(R"(http://127\.0\.0\.1:[0-9]+/#c=[0-9a-f]{32})");

TEST(Start, TheWindowShowsTheWorkingPage) {
  Aufzeichnung a;
  EXPECT_EQ(Programm(umgebung(a, true)), 0);
  EXPECT_TRUE(std::regex_match(a.adresse, seitenAdresse)) << a.adresse;
  EXPECT_EQ(a.statusImFenster, 200) << "the page in the window reaches the interface";
  EXPECT_EQ(a.gefaerbt, einHandle);
  EXPECT_TRUE(a.zerstoert);
  const FensterOptionen& o = a.optionen;
  EXPECT_FALSE(o.debug);
  EXPECT_TRUE(o.autoFokus);
  EXPECT_TRUE(o.zentriert);
  EXPECT_EQ(o.titel, "Vantiro für OBS");
  EXPECT_EQ(o.breite, 620);
  EXPECT_EQ(o.hoehe, 880);
  EXPECT_EQ(o.icon, 1);
  ASSERT_TRUE(cacheOrdner());
  EXPECT_EQ(pfad(o.datenOrdner), pfad(*cacheOrdner()) / "vantiro-fuer-OBS" / "WebView");
  EXPECT_EQ(o.hintergrund, 0x0C0916u) << "the page's background before its first paint";
  EXPECT_EQ(a.imBrowser, 0);
}

// The window's browser ends for good: the page goes on in the default
// browser, and the program lives while it polls.
TEST(Start, WhenTheWindowsBrowserIsGoneThePageGoesOnInTheBrowser) {
  Aufzeichnung a;
  auto u = umgebung(a, true);
  u.schale.schleife = [](Fenster*) { return FensterEnde::browserWeg; };
  u.pause = 20ms;
  u.grenze = 100ms;
  EXPECT_EQ(Programm(u), 0);
  EXPECT_TRUE(a.zerstoert) << "the blank window is gone";
  EXPECT_EQ(a.imBrowser, 1);
  EXPECT_TRUE(std::regex_match(a.adresse, browserSeite)) << a.adresse;
}

// A removal still at work when the window closes (here: stuck in the look at
// the OBS processes) is finished before the program ends, within a bound.
TEST(Start, WorkUnderWayIsFinishedBeforeTheProgramEnds) {
  test::TempOrdner d;
  std::filesystem::create_directories(pfad(d / "obs-studio"));
  test::schreibe(d / "obs-studio/global.ini", "[General]\n");
  test::UmgebungsWert ordner("VANTIRODOCKS_ORDNER", d / "obs-studio");
  test::UmgebungsWert daten("VANTIRODOCKS_DATEN", d / "daten");
  for (bool begrenzt : {false, true}) {
    SCOPED_TRACE(begrenzt ? "past the bound" : "finished");
    std::promise<void> drin, weiter;
    auto weiterFertig = weiter.get_future().share();
    bool einmal = false;
    test::SlotWert<decltype(laufendeObs)> haengt{laufendeObs, [&] {
                                                   if (!std::exchange(einmal, true)) drin.set_value();
                                                   weiterFertig.wait();
                                                   return std::vector<ProzessInfo>();
                                                 }};
    Aufzeichnung a;
    auto u = umgebung(a, true);
    u.arbeitsEnde = begrenzt ? 200ms : 10min;
    std::promise<void> fensterZu;
    u.schale.zerstoere = [&](Fenster*) { fensterZu.set_value(); };
    std::future<test::HttpAntwort> entfernen;
    bool angekommen = false;
    u.schale.schleife = [&](Fenster*) {
      auto [port, token] = test::zerlegeAdresse(a.adresse);
      entfernen = std::async(std::launch::async, [port, token] {
        return test::hole(port, "/api/entfernen", {{"X-Fenster", token}}, "POST", "{}");
      });
      // Then the user closes the window.
      angekommen = drin.get_future().wait_for(30s) == std::future_status::ready;
      return FensterEnde::geschlossen;
    };
    auto lauf = std::async(std::launch::async, [u] { return Programm(u); });
    if (begrenzt) {
      EXPECT_EQ(lauf.get(), 0) << "ends all the same";
      weiter.set_value();
      EXPECT_TRUE(angekommen) << "the removal never reached OBS";
      EXPECT_EQ(entfernen.get().status, 200);
    } else {
      ASSERT_EQ(fensterZu.get_future().wait_for(60s), std::future_status::ready) << "the window goes first";
      EXPECT_TRUE(angekommen) << "the removal never reached OBS";
      EXPECT_EQ(lauf.wait_for(300ms), std::future_status::timeout) << "waits for the work";
      weiter.set_value();
      EXPECT_EQ(lauf.get(), 0);
      auto r = entfernen.get();
      EXPECT_EQ(r.status, 200) << r.koerper;
      EXPECT_NE(r.koerper.find("\"entfernt\""), std::string::npos) << r.koerper;
    }
  }
}

// The browser fallback on a clock the test moves: `schritt` moves it by one
// pause of the liveness loop and tells whether the program still runs.
struct Rueckfall {
  Aufzeichnung a;
  std::shared_ptr<Uhr> uhr = std::make_shared<Uhr>();
  std::future<int> lauf;
  int port = 0;
  std::string token;

  explicit Rueckfall(std::function<void(StartUmgebung&)> anpassen = {}) {
    stelleVonHand(*uhr);
    auto u = umgebung(a, false);
    u.uhr = uhr;
    if (anpassen) anpassen(u);
    lauf = std::async(std::launch::async, [u] { return Programm(u); });
    EXPECT_TRUE(warteAufRunde(*uhr, 1)) << "the liveness loop never began its pause";
    std::lock_guard l(a.m);
    std::tie(port, token) = test::zerlegeAdresse(a.adresse);
  }
  bool schritt() {
    size_t n = runden(*uhr);
    stelleVor(*uhr, 30s);
    for (;;) {
      if (warteAufRunde(*uhr, n + 1, 10ms)) return true;
      if (lauf.wait_for(10ms) == std::future_status::ready) return false;
    }
  }
  int seiteFragt() { return test::hole(port, "/api/stand", {{"X-Fenster", token}}).status; }
  // A test that ends early still ends the program: its liveness loop stops.
  ~Rueckfall() { halte(*uhr); }
};

TEST(Start, BrowserFallbackEndsOnceThePageIsSilent) {
  Rueckfall r;
  EXPECT_TRUE(std::regex_match(r.a.adresse, browserSeite)) << r.a.adresse;
  // Never a request: 120 s after the start is not more than 120 s.
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(r.schritt()) << i * 30 << " s";
  EXPECT_FALSE(r.schritt()) << "150 s";
  EXPECT_EQ(r.lauf.get(), 0);
}

TEST(Start, BrowserFallbackLivesWhileThePagePolls) {
  Rueckfall r;
  ASSERT_EQ(r.seiteFragt(), 200);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(r.schritt());
  ASSERT_EQ(r.seiteFragt(), 200);  // at 90 s
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(r.schritt()) << "a request 120 s back keeps it alive";
  EXPECT_FALSE(r.schritt()) << "240 s: 150 s after the last request";
  EXPECT_EQ(r.lauf.get(), 0);
}

TEST(Start, ABrowserThatCannotOpenTellsTheAddress) {
#ifdef _WIN32
  GTEST_SKIP() << "the message follows the Windows user-interface language, which a test cannot set";
#endif
  test::UmgebungsWert sprache("LC_ALL", "de_DE.UTF-8");
  test::SprachWert zurueck(Sprache::de);
  Rueckfall r([](StartUmgebung& u) {
    auto merke = u.oeffneSeite;
    u.oeffneSeite = [merke](const std::string& adresse) -> std::expected<void, std::string> {
      (void)merke(adresse);  // keeps the address for the test
      return std::unexpected(std::string("xdg-open: not found"));
    };
  });
  while (r.schritt()) {
  }
  EXPECT_EQ(r.lauf.get(), 0) << "the liveness rule holds all the same";
  // The message runs on a thread of its own; wait for its text.
  for (int i = 0; i < 3000; ++i) {
    {
      std::lock_guard l(r.a.m);
      if (!r.a.meldung.empty()) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  std::lock_guard l(r.a.m);
  // An address of its own, good for longer than a browser needs: read off by a person.
  const std::string vorn = "Der Browser ließ sich nicht öffnen. Öffne diese Adresse bitte selbst: ";
  ASSERT_TRUE(r.a.meldung.starts_with(vorn)) << r.a.meldung;
  EXPECT_TRUE(std::regex_match(r.a.meldung.substr(vorn.size()), browserSeite)) << r.a.meldung;
}

TEST(Start, LivenessLimitIsExclusiveAndCheckedAfterEachPause) {
  // A fake clock: each pause advances it by 30 s; the contact is at 0.
  Zeitpunkt null{};
  Zeitpunkt jetzt = null;
  std::vector<int> pruefungen;
  lebensSchleife([&] { return null; },
                 [&] {
                   pruefungen.push_back(static_cast<int>((jetzt - null) / 1s));
                   return jetzt;
                 },
                 [&] {
                   jetzt += 30s;
                   return true;
                 },
                 120s);
  // 120 s back is not more than 120 s: the program lives on to 150 s.
  EXPECT_EQ(pruefungen, (std::vector<int>{30, 60, 90, 120, 150}));

  // A request at 59 s, seen at the check at 60 s, moves the end.
  jetzt = null;
  Zeitpunkt kontakt = null;
  int pausen = 0;
  lebensSchleife([&] { return kontakt; }, [&] { return jetzt; },
                 [&] {
                   jetzt += 30s;
                   if (++pausen == 2) kontakt = jetzt - 1s;
                   return true;
                 },
                 120s);
  EXPECT_EQ((jetzt - null) / 1s, 180);  // the first check more than 120 s after 59 s
}

TEST(Start, FailedListenShowsMessageAndExitsWith1) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows user-interface language cannot be set from a test";
#endif
  App& belegt = *NeueApp().release();
  auto adresse = Starte(belegt, "0");
  ASSERT_TRUE(adresse);
  std::string port = std::to_string(test::zerlegeAdresse(*adresse).first);
  // The stand-in for the Windows UI language reads the locale variables.
  const std::pair<std::string, std::string> sprachen[] = {
      {"de_AT.UTF-8", "Vantiro für OBS konnte nicht starten: Die lokale Schnittstelle auf 127.0.0.1:"},
      {"en_GB.UTF-8", "Vantiro für OBS could not start: The local interface on 127.0.0.1:"}};
  for (const auto& [lang, anfang] : sprachen) {
    test::UmgebungsWert sprache("LC_ALL", lang);
    test::SprachWert zurueck(Sprache::de);
    Aufzeichnung a;
    auto u = umgebung(a, true);
    u.port = port;
    EXPECT_EQ(Programm(u), 1);
    EXPECT_TRUE(a.adresse.empty()) << "no window and no page after a failed start";
    EXPECT_TRUE(a.meldung.starts_with(anfang + port + " ")) << a.meldung;
    EXPECT_TRUE(a.meldung.ends_with(")")) << "the system's reason follows in brackets: " << a.meldung;
  }
}

}  // namespace
}  // namespace vantiro
