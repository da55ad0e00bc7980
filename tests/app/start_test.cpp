#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "app/start.h"
#include "platform/meldung.h"
#include "platform/ordner.h"
#include "platform/pfad.h"
#include "tests/support/http.h"

namespace vantiro {
namespace {

using namespace std::chrono_literals;

// Records every call start-up makes to the window shell and its neighbours.
struct Aufzeichnung {
  std::mutex m;
  std::vector<std::string> aufrufe;
  FensterOptionen optionen;
  std::string adresse;
  std::string meldung;
  void merke(std::string s) {
    std::lock_guard lock(m);
    aufrufe.push_back(std::move(s));
  }
};

Fenster* const einFenster = reinterpret_cast<Fenster*>(0x10);
void* const einHandle = reinterpret_cast<void*>(0x20);

StartUmgebung umgebung(Aufzeichnung& a, bool fenster) {
  StartUmgebung u;
  u.schale.erzeuge = [&a, fenster](const FensterOptionen& o) {
    a.optionen = o;
    a.merke("erzeuge");
    return fenster ? einFenster : nullptr;
  };
  u.schale.handle = [&a](Fenster* f) {
    a.merke(f == einFenster ? "handle" : "handle?");
    return einHandle;
  };
  u.schale.groesse = [&a](Fenster*, int b, int h, GroessenHinweis g) {
    a.merke("groesse " + std::to_string(b) + "x" + std::to_string(h) + (g == GroessenHinweis::minimum ? " min" : ""));
  };
  u.schale.navigiere = [&a](Fenster*, const std::string& adresse) {
    a.adresse = adresse;
    a.merke("navigiere");
  };
  u.schale.schleife = [&a](Fenster*) {
    // While the window is open the page can reach the interface.
    auto [port, token] = test::zerlegeAdresse(a.adresse);
    int status = test::hole(port, "/api/stand", {{"X-Fenster", token}}).status;
    a.merke("schleife " + std::to_string(status));
  };
  u.schale.zerstoere = [&a](Fenster*) { a.merke("zerstoere"); };
  u.titelleiste = [&a](void* h) { a.merke(h == einHandle ? "titelleiste" : "titelleiste?"); };
  u.oeffneImBrowser = [&a](const std::string& adresse) {
    a.adresse = adresse;
    a.merke("browser");
    return true;
  };
  u.meldung = [&a](const std::string& text) {
    a.meldung = text;
    a.merke("meldung");
  };
  return u;
}

TEST(Start, WindowSequence) {
  Aufzeichnung a;
  EXPECT_EQ(Programm(umgebung(a, true)), 0);
  EXPECT_EQ(a.aufrufe, (std::vector<std::string>{"erzeuge", "handle", "titelleiste", "groesse 620x880",
                                                 "groesse 520x640 min", "navigiere", "schleife 200", "zerstoere"}));
  EXPECT_TRUE(std::regex_match(a.adresse, std::regex(R"(http://127\.0\.0\.1:[0-9]+/#[0-9a-f]{32})"))) << a.adresse;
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
}

TEST(Start, BrowserFallbackEndsOnceThePageIsSilent) {
  Aufzeichnung a;
  auto u = umgebung(a, false);
  u.pause = 20ms;
  u.grenze = 200ms;
  EXPECT_EQ(Programm(u), 0);
  EXPECT_EQ(a.aufrufe, (std::vector<std::string>{"erzeuge", "browser"}));
  EXPECT_TRUE(std::regex_match(a.adresse, std::regex(R"(http://127\.0\.0\.1:[0-9]+/#[0-9a-f]{32})"))) << a.adresse;
}

TEST(Start, BrowserFallbackLivesWhileThePagePolls) {
  Aufzeichnung a;
  auto u = umgebung(a, false);
  std::promise<std::string> geoeffnet;
  u.oeffneImBrowser = [&geoeffnet](const std::string& adresse) {
    geoeffnet.set_value(adresse);
    return false;  // an opener that fails changes nothing
  };
  u.pause = 50ms;
  u.grenze = 1500ms;
  auto lauf = std::async(std::launch::async, [&] { return Programm(u); });
  auto [port, token] = test::zerlegeAdresse(geoeffnet.get_future().get());
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(test::hole(port, "/api/stand", {{"X-Fenster", token}}).status, 200);
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(lauf.wait_for(0s), std::future_status::timeout) << "ended although the page kept polling";
  EXPECT_EQ(lauf.get(), 0);  // and ends once the polls stop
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
                 [&] { jetzt += 30s; }, 120s);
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
                 },
                 120s);
  EXPECT_EQ((jetzt - null) / 1s, 180);  // the first check more than 120 s after 59 s
}

TEST(Start, FailedListenShowsMessageAndExitsWith1) {
  App& belegt = *NeueApp().release();
  auto adresse = Starte(belegt, "0");
  ASSERT_TRUE(adresse);
  std::string port = std::to_string(test::zerlegeAdresse(*adresse).first);
  auto laufe = [&] {
    setzeSprachwert(Sprache::de);
    Aufzeichnung a;
    auto u = umgebung(a, true);
    u.port = port;
    EXPECT_EQ(Programm(u), 1);
    EXPECT_EQ(a.aufrufe, std::vector<std::string>{"meldung"}) << "no window after a failed start";
    return a.meldung;
  };
#ifndef _WIN32
  // The stand-in for the Windows UI language reads the locale variables.
  const std::pair<const char*, const char*> sprachen[] = {{"de_AT.UTF-8", " konnte nicht starten: "},
                                                          {"en_GB.UTF-8", " could not start: "}};
  for (const auto& [lang, mitte] : sprachen) {
    setenv("LC_ALL", lang, 1);
    std::string text = laufe();
    EXPECT_TRUE(text.starts_with("Vantiro für OBS" + std::string(mitte) + "listen tcp 127.0.0.1:" + port + ": "))
        << text;
  }
  unsetenv("LC_ALL");
#else
  std::string text = laufe();
  std::string mitte = sprache() == Sprache::de ? " konnte nicht starten: " : " could not start: ";
  EXPECT_TRUE(text.starts_with("Vantiro für OBS" + mitte + "listen tcp 127.0.0.1:" + port + ": ")) << text;
#endif
}

TEST(Start, WindowsLanguageIdTable) {
  const std::pair<std::uint16_t, std::optional<Sprache>> faelle[] = {
      {0x0407, Sprache::de}, {0x0807, Sprache::de}, {0x0C07, Sprache::de}, {0x1007, Sprache::de},
      {0x1407, Sprache::de}, {0x0409, Sprache::en}, {0x040C, Sprache::en}, {0x0009, Sprache::en},
      {0x0410, Sprache::en}, {0x0000, std::nullopt},
  };
  for (const auto& [kennung, erwartet] : faelle) EXPECT_EQ(spracheAusKennung(kennung), erwartet) << kennung;
}

TEST(Start, MessageTextReachesTheAlertUnchanged) {
  EXPECT_EQ(mshtaAufruf("Vantiro für OBS konnte nicht starten: \"x\" C:\\a\r\nb <&>"),
            "javascript:alert(\"Vantiro für OBS konnte nicht starten: \\\"x\\\" C:\\\\a\\r\\nb <&>\");close()");
}

TEST(Start, CleanupRemovesTheOldProgramFile) {
  auto selbst = eigenesProgramm();
  ASSERT_TRUE(selbst);
  auto alt = pfad(*selbst + ".alt");
  std::ofstream(alt) << "alt";
  ASSERT_TRUE(std::filesystem::exists(alt));
  AufraeumenNachUpdate();
  EXPECT_FALSE(std::filesystem::exists(alt));
  AufraeumenNachUpdate();  // nothing there: nothing happens
}

}  // namespace
}  // namespace vantiro
