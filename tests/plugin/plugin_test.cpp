/*
 * Checks where the plugin's files belong, when the plugin counts as present, which paths a removal
 * may touch, and the text of the pairing file. Paths are derived from an Installation value: the
 * portable kind leads into the program folder, the normal kind into ProgramData. The tests for
 * presence and pairing place real files in a temporary folder, call the reading function, then
 * alter the same files and call it again, so the order of steps matters. Environment variables and
 * the ProgramData lookup are replaced by guard objects that hold for their enclosing block.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "plugin/kopplung.h"
#include "plugin/orte.h"
#include "platform/pfad.h"
#include "tests/support/dateien.h"
#include "tests/support/schutz.h"

namespace vantiro {
namespace {

namespace fs = std::filesystem;

TEST(PluginOrte, FoldersByKindOfInstallation) {
  test::TempOrdner d;
  {
    // The replacement must end with this block, because the checks further down call
    // programDataFolder() itself and expect its answer from the environment.
    test::SlotWert<decltype(programDataFolder)> pd{programDataFolder, [&] { return d / "ProgramData"; }};
    Installation portabel{.Art = InstallationsArt::portable, .Programm = d / "OBS"};
    Installation installiert{.Art = InstallationsArt::normal, .Programm = d / "OBS"};
    EXPECT_EQ(pluginZiele(portabel).binaer, verbinde({d / "OBS", "obs-plugins", "64bit"}));
    EXPECT_EQ(pluginZiele(portabel).daten, verbinde({d / "OBS", "data", "obs-plugins", "vantiro"}));
    EXPECT_EQ(pluginListe(portabel), verbinde({d / "OBS", "data", "obs-plugins", "vantiro", "einrichter.json"}));
    // A normal installation ignores Programm: both folders lie under ProgramData, with the
    // binaries in bin/64bit rather than obs-plugins/64bit.
    std::string basis = verbinde({d / "ProgramData", "obs-studio", "plugins", "vantiro"});
    EXPECT_EQ(pluginZiele(installiert).binaer, verbinde({basis, "bin", "64bit"}));
    EXPECT_EQ(pluginZiele(installiert).daten, verbinde({basis, "data"}));
  }
  {
    // An empty variable is treated like a missing one and gives the fixed default path.
    test::UmgebungsWert leer("ProgramData", "");
    EXPECT_EQ(programDataFolder(), "C:\\ProgramData");
  }
  test::UmgebungsWert gesetzt("ProgramData", d / "PD");
  EXPECT_EQ(programDataFolder(), d / "PD");
}

TEST(PluginOrte, PresentOnlyWithListAndDll) {
  test::TempOrdner d;
  Installation i{.Art = InstallationsArt::portable, .Programm = d / "OBS"};
  auto z = pluginZiele(i);
  fs::create_directories(pfad(z.binaer));
  fs::create_directories(pfad(z.daten));
  std::string liste = "{\"version\": \"1.2.0\", \"dateien\": [\"" + verbinde({z.binaer, "vantiro.dll"}) + "\"]}";
  // A backslash starts an escape in JSON, so a Windows path pasted in unchanged would spoil the
  // list. The slash form must still lead to the DLL.
  for (auto& c : liste) if (c == '\\') c = '/';
  test::schreibe(pluginListe(i), liste);
  EXPECT_EQ(PluginVorhanden(i), "") << "no DLL";
  test::schreibe(verbinde({z.binaer, "vantiro.dll"}), "MZ");
  EXPECT_EQ(PluginVorhanden(i), "1.2.0");
  // The DLL is still in place here, so the empty answer comes from the list alone: cut-off JSON,
  // an array at the top, a version that is a number, and a file list that is a string.
  for (const char* kaputt : {"{", "[]", "{\"version\": 1}", "{\"version\": \"1\", \"dateien\": \"x\"}"}) {
    test::schreibe(pluginListe(i), kaputt);
    EXPECT_EQ(PluginVorhanden(i), "") << kaputt;
  }
  fs::remove(pfad(pluginListe(i)));
  EXPECT_EQ(PluginVorhanden(i), "");
}

TEST(PluginOrte, WhatARemovalMayDelete) {
  Installation i{.Art = InstallationsArt::portable, .Programm = verbinde({"D:", "OBS"})};
  auto z = pluginZiele(i);
  auto in = [](const std::string& a, const std::string& b) { return a + std::string(1, trenner) + b; };
  // Binaries are allowed directly in their folder but not in a subfolder, while the data folder
  // may be nested. The data folder itself is refused, and so is a path with ".." in it. The row
  // with "x" appended shows that a shared beginning is not enough: ".../vantirox/a" starts with
  // the same letters but lies in another folder.
  const std::pair<std::string, bool> faelle[] = {
      {in(z.binaer, "vantiro.dll"), true},
      {in(z.binaer, "andere.dll"), true},
      {in(in(z.binaer, "sub"), "x.dll"), false},
      {in(in(z.daten, "locale"), "de-DE.ini"), true},
      {in(z.daten, "einrichter.json"), true},
      {z.daten, false},
      {in(z.daten, in("..", "fremd")), false},
      {in(z.daten + "x", "a"), false},
      {in(in(z.binaer, ".."), "obs64.exe"), false},
  };
  for (const auto& [p, erlaubt] : faelle) EXPECT_EQ(pluginPfadErlaubt(p, i), erlaubt) << p;
  // Letter case counts: the same data folder in capitals no longer matches.
  std::string gross = z.daten;
  for (auto& c : gross) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(pluginPfadErlaubt(in(gross, "x"), i));
}

TEST(PluginKopplung, TextForm) {
  std::vector<DockWunsch> docks = {{"feed", "Feed <live>", "https://v.example/dock/feed?a=1&b=2"},
                                   {"chat", "\"Chat\"", "https://v.example/dock/chat"}};
  EXPECT_EQ(kopplungsText("Kanal & Co", docks, "2025-10-02T15:38:34+02:00"),
            "{\n"
            "  \"vertrag\": 1,\n"
            "  \"kanal\": \"Kanal & Co\",\n"
            "  \"docks\": [\n"
            "    {\n"
            "      \"id\": \"feed\",\n"
            "      \"titel\": \"Feed \\u003clive\\u003e\",\n"
            "      \"url\": \"https://v.example/dock/feed?a=1&b=2\"\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"chat\",\n"
            "      \"titel\": \"\\\"Chat\\\"\",\n"
            "      \"url\": \"https://v.example/dock/chat\"\n"
            "    }\n"
            "  ],\n"
            "  \"eingerichtetAm\": \"2025-10-02T15:38:34+02:00\"\n"
            "}\n");
  EXPECT_TRUE(std::regex_match(rfc3339Jetzt(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")))
      << rfc3339Jetzt();
}

TEST(PluginKopplung, WriteReplacesAndReadGivesIds) {
  test::TempOrdner d;
  Installation i{.Ordner = d / "obs-studio"};
  std::string ordner = verbinde({i.Ordner, "plugin_config", "vantiro"});
  fs::create_directories(pfad(ordner));
  test::schreibe(verbinde({ordner, "zustand.json"}), "{\"eigen\": 1}");
  test::schreibe(kopplungsDatei(i), "{\"alt\": true, \"docks\": [{\"id\": \"weg\"}]}");
  // Ids are neither merged nor filtered: the duplicate "feed" and the empty id come back in the
  // order they were written.
  ASSERT_TRUE(SchreibeKopplung("k", {{"feed", "F", "u"}, {"feed", "F2", "u"}, {"", "leer", "u"}}, i));
  EXPECT_EQ(LeseKopplung(i), (std::vector<std::string>{"feed", "feed", ""}));
  EXPECT_EQ(test::lies(kopplungsDatei(i)).find("alt"), std::string::npos) << "replaced whole";
  EXPECT_EQ(test::lies(verbinde({ordner, "zustand.json"})), "{\"eigen\": 1}");

  // Reading is lenient: another "vertrag" number is accepted and key names match in either case.
  // Missing, null or wrongly typed docks and broken JSON give an empty list, not an error.
  const std::pair<std::string, std::vector<std::string>> faelle[] = {
      {"{\"vertrag\": 2, \"Docks\": [{\"ID\": \"a\"}, {\"id\": \"b\"}]}", {"a", "b"}},
      {"{\"vertrag\": 1}", {}},
      {"{\"docks\": null}", {}},
      {"{\"docks\": \"x\"}", {}},
      {"kaputt", {}},
  };
  for (const auto& [text, ids] : faelle) {
    test::schreibe(kopplungsDatei(i), text);
    EXPECT_EQ(LeseKopplung(i), ids) << text;
  }
  fs::remove(pfad(kopplungsDatei(i)));
  EXPECT_TRUE(LeseKopplung(i).empty());
}

TEST(PluginKopplung, UtcIsWrittenAsZ) {
#ifdef _WIN32
  GTEST_SKIP() << "the time zone comes from the system settings there, not from TZ";
#else
  test::UmgebungsWert tz("TZ", "UTC");
  // The C library has to read TZ again after each change, otherwise the time conversion may keep
  // the previous zone.
  tzset();
  EXPECT_TRUE(rfc3339Jetzt().ends_with("Z")) << rfc3339Jetzt();
  {
    test::UmgebungsWert berlin("TZ", "Europe/Berlin");
    tzset();
    // Berlin is at +01:00 in winter and +02:00 in summer, so both are accepted whatever the date
    // of the run.
    EXPECT_TRUE(std::regex_search(rfc3339Jetzt(), std::regex(R"(\+0[12]:00$)"))) << rfc3339Jetzt();
  }
  tzset();
#endif
}

}  // namespace
}  // namespace vantiro
