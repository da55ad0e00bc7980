#include <gtest/gtest.h>

#include "core/konfig.h"
#include "core/sprache.h"
#include "settings/docks.h"
#include "tests/support/dateien.h"
#include "tests/support/dienst.h"
#include "tests/support/schutz.h"

namespace vantiro {
namespace {

std::string host() { return test::dienstHost(); }
std::string dock(const std::string& id) { return test::dockAdresse(id); }

Ini iniMit(const std::string& wert) {
  return *iniAusInhalt("user.ini", "[BasicWindow]\nExtraBrowserDocks=" + iniMaskieren(wert) + "\n");
}

JsonWert text(std::string s) {
  JsonWert w;
  w.art = JsonWert::Art::text;
  w.text = std::move(s);
  return w;
}
Eintrag fremd(const std::string& titel) { return {{"title", text(titel)}, {"url", text("https://example.com/" + titel)}}; }

TEST(Docks, ReadStates) {
  const std::pair<std::string, std::string> faelle[] = {
      {"", "leer"}, {"   ", "leer"}, {"null", "ok"}, {"[]", "ok"}, {"{}", "kaputt"}, {"\"x\"", "kaputt"},
      {"[1,", "kaputt"}, {"nein", "kaputt"}, {"[] x", "kaputt"}, {"[]]", "kaputt"}, {"[] \t}rest", "kaputt"},
      // As OBS's reader (json11): JSON's blanks around the list, nothing
      // else; a value deeper than 200 below the list refuses the whole list.
      {" \t[]\t ", "ok"}, {"\xC2\xA0[]", "kaputt"}, {"[]\xC2\xA0", "kaputt"},
      {std::string(201, '[') + std::string(201, ']'), "ok"}, {std::string(202, '[') + std::string(202, ']'), "kaputt"},
      {std::string(200, '[') + "1" + std::string(200, ']'), "ok"},
      {std::string(201, '[') + "1" + std::string(201, ']'), "kaputt"},
      {std::string(2000, '[') + std::string(2000, ']'), "kaputt"}, {"[01]", "kaputt"}, {"[1.]", "kaputt"},
      {"[\"\\x\"]", "kaputt"}, {"[\"\\u12\"]", "kaputt"}, {"[\"a\nb\"]", "kaputt"}, {"[{\"\\ud800\": 1}]", "kaputt"},
      {"[tru]", "kaputt"}, {"[1 2]", "kaputt"}, {"[{\"a\" 1}]", "kaputt"}, {"[{1: 2}]", "kaputt"},
  };
  for (const auto& [wert, zustand] : faelle) {
    auto g = LeseDocks(iniMit(wert));
    EXPECT_EQ(zustandText(g.zustand), zustand) << wert.substr(0, 40);
    if (zustand != "ok") EXPECT_TRUE(g.liste.empty());
  }
  EXPECT_EQ(LeseDocks(*iniAusInhalt("user.ini", "[BasicWindow]\nA=1\n")).zustand, DockZustand::leer);
}

TEST(Docks, ForeignEntriesComeBackWithTheSameContent) {
  auto g = LeseDocks(iniMit(
      R"([1, "x", null, {"z": 1.0, "a": {"y": [1e3, -0.5E+2, true, false], "b": "x\/y\u0041\u00fc"}, "title": "T", "z": 2.50}, [ {"k" : {}} ]])"));
  ASSERT_EQ(g.zustand, DockZustand::ok);
  ASSERT_EQ(g.liste.size(), 5u);
  EXPECT_FALSE(istUnserDock(g.liste[0]));
  EXPECT_EQ(dockJSON(g.liste),
            R"([1, "x", null, {"a": {"b":"x/yAü","y":[1e3,-0.5E+2,true,false]}, "title": "T", "z": 2.50}, [{"k":{}}]])");
  // What is written reads back to the same list.
  EXPECT_EQ(dockJSON(LeseDocks(iniMit(dockJSON(g.liste))).liste), dockJSON(g.liste));
}

// JSON that a library would refuse but OBS keeps: a number beyond a double's
// range and lone surrogate escapes. The list is readable, and a change leaves
// such entries byte for byte as they were.
TEST(Docks, NumbersAndEscapesBeyondTheUsualSurviveAChange) {
  const std::string fremde = R"({"title": "Alt \ud800 und \udc00\u0041", "url": "https://example.com/a", "n": 1e400}, )"
                             R"({"title": "Paar \ud83d\ude00", "url": "https://example.com/b", "n": -0.0E-999})";
  auto g = LeseDocks(iniMit("[" + fremde + "]"));
  ASSERT_EQ(g.zustand, DockZustand::ok);
  ASSERT_EQ(g.liste.size(), 2u);
  EXPECT_EQ(g.liste[1].at("title").text, "Paar \xF0\x9F\x98\x80") << "a surrogate pair is one character";
  DockListe neu = Eintragen(g.liste, g.zustand, {{"feed", "Aktivität", dock("feed")}});
  ASSERT_EQ(neu.size(), 3u);
  std::string geschrieben = dockJSON(neu);
  EXPECT_TRUE(geschrieben.starts_with(R"([{"n": 1e400, "title": "Alt \ud800 und \udc00\u0041", "url": "https://example.com/a"}, )"))
      << geschrieben;
  EXPECT_EQ(dockJSON(LeseDocks(iniMit(geschrieben)).liste), geschrieben) << "reads back to the same list";
}

TEST(Docks, QuotesAndBackslashesThroughJsonAndIni) {
  Ini ini = *iniAusInhalt("user.ini", "[BasicWindow]\n");
  DockListe liste = {{{"title", text("Sag \"hi\"")}, {"url", text("https://x.de/a")}},
                     {{"title", text("C:\\Pfad\r\nZeile")}, {"url", text("https://x.de/b")}}};
  SetzeDocks(ini, liste);
  std::string zeile = ini.zeilen.at(1);
  EXPECT_NE(zeile.find(R"(Sag \\"hi\\")"), std::string::npos) << zeile;
  EXPECT_NE(zeile.find(R"(C:\\\\Pfad\\r\\nZeile)"), std::string::npos) << zeile;
  auto zurueck = LeseDocks(ini);
  ASSERT_EQ(zurueck.zustand, DockZustand::ok);
  EXPECT_EQ(zurueck.liste, liste);
}

TEST(Docks, IniEscaping) {
  const std::pair<std::string, std::string> faelle[] = {
      {"a\\b", "a\\\\b"}, {"\r\n", "\\r\\n"}, {"\\n", "\\\\n"}, {"plain", "plain"},
  };
  for (const auto& [roh, maskiert] : faelle) {
    EXPECT_EQ(iniMaskieren(roh), maskiert);
    EXPECT_EQ(iniDemaskieren(maskiert), roh);
  }
  EXPECT_EQ(iniDemaskieren("a\\x\\"), "a\\x\\");  // unknown escape and a last backslash stay
  EXPECT_EQ(iniDemaskieren("\\\\\\n"), "\\\n");
}

TEST(Docks, UuidAndOwnership) {
  // SHA-256 of "Vantiro-dock:feed", first 24 hex digits, behind the marker.
  EXPECT_EQ(dockUUID("feed"), "7b2d94c13a856f4c94208f3914600c1d");
  EXPECT_EQ(dockUUID("chat"), "7b2d94c124b3babe2930a5238274ae65");
  EXPECT_TRUE(istUnserDock({{"uuid", text("7B2D94C1FFFF")}}));
  EXPECT_TRUE(istUnserDock({{"title", text("von Hand")}, {"url", text(dock("chat"))}}));
  EXPECT_FALSE(istUnserDock({{"uuid", text("{7b2d94c1}")}, {"url", text("https://example.com/dock/feed")}}));
  JsonWert zahl;
  zahl.art = JsonWert::Art::zahl;
  zahl.text = "7";
  EXPECT_FALSE(istUnserDock({{"uuid", zahl}}));
  EXPECT_FALSE(istUnserDock({{rohName, text(dock("feed"))}}));
}

std::vector<DockWunsch> wuensche(std::initializer_list<const char*> ids) {
  std::vector<DockWunsch> w;
  for (const char* id : ids) w.push_back({id, std::string("Titel ") + id, dock(id) + "?neu=1"});
  return w;
}

TEST(Docks, MergeKeepsForeignDocksAndTheirPlaces) {
  Eintrag altFeed = {{"title", text("Alt")}, {"url", text(dock("feed"))}, {"uuid", text(dockUUID("feed"))},
                     {"extra", text("weg")}};
  DockListe liste = {fremd("A"), altFeed, fremd("B")};
  DockListe neu = Eintragen(liste, DockZustand::ok, wuensche({"chat", "feed"}));
  ASSERT_EQ(neu.size(), 4u);
  EXPECT_EQ(neu[0], fremd("A"));
  EXPECT_EQ(dockJSON({neu[1]}), "[{\"title\": \"Titel feed\", \"url\": \"" + dock("feed") +
                                    "?neu=1\", \"uuid\": \"7b2d94c13a856f4c94208f3914600c1d\"}]");
  EXPECT_EQ(neu[2], fremd("B"));
  EXPECT_EQ(neu[3].at("uuid").text, dockUUID("chat"));
  EXPECT_EQ(Unsere(neu, DockZustand::ok), (std::vector<std::string>{"feed", "chat"}));

  EXPECT_EQ(Eintragen(liste, DockZustand::ok, {}), (DockListe{fremd("A"), fremd("B")}));
}

TEST(Docks, TwoEntriesOfOneDockMergeIntoTheFirst) {
  Eintrag nachUuid = {{"title", text("1")}, {"uuid", text("7B2D94C13A856F4C94208F3914600C1D")}};
  Eintrag nachAdresse = {{"title", text("2")}, {"url", text(dock("feed"))}, {"uuid", text("{eigene}")}};
  DockListe neu = Eintragen({fremd("A"), nachUuid, fremd("B"), nachAdresse}, DockZustand::ok, wuensche({"feed"}));
  ASSERT_EQ(neu.size(), 3u);
  EXPECT_EQ(neu[1].at("title").text, "Titel feed");
  EXPECT_EQ(neu[2], fremd("B"));
  // A later wish of the same id stands.
  auto doppelt = wuensche({"feed", "feed"});
  doppelt[1].titel = "Zweiter";
  DockListe zwei = Eintragen({}, DockZustand::leer, doppelt);
  ASSERT_EQ(zwei.size(), 1u);
  EXPECT_EQ(zwei[0].at("title").text, "Zweiter");
}

TEST(Docks, CheckOfTheWrittenFile) {
  test::SprachWert sprachSchutz(sprache());
  test::TempOrdner d;
  std::string datei = d / "user.ini";
  const std::pair<std::string, bool> leerErwartet[] = {
      {"[BasicWindow]\nExtraBrowserDocks=[]\n", true},
      {"[BasicWindow]\nA=1\n", true},
      {"[BasicWindow]\nExtraBrowserDocks=[kaputt\n", false},
      {"[BasicWindow]\nExtraBrowserDocks=[{\"title\": \"x\"}]\n", false},
  };
  setzeSprachwert(Sprache::en);
  for (const auto& [inhalt, passt] : leerErwartet) {
    test::schreibe(datei, inhalt);
    auto r = PruefeDocks(datei, {});
    EXPECT_EQ(r.has_value(), passt) << inhalt;
    if (!r) {
      EXPECT_EQ(r.error().text, "After writing, the file does not contain what it should.");
    }
  }
  test::schreibe(datei, "[BasicWindow]\nExtraBrowserDocks=[{\"url\":\"u\",\"title\":\"x\"}]\n");
  EXPECT_TRUE(PruefeDocks(datei, {{{"title", text("x")}, {"url", text("u")}}}));
  EXPECT_FALSE(PruefeDocks(d / "fehlt.ini", {}));
  setzeSprachwert(Sprache::de);
}

}  // namespace
}  // namespace vantiro
