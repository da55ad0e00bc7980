#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "core/konfig.h"
#include "core/sprache.h"
#include "targets/liste.h"
#include "obs/portable.h"
#include "plugin/kopplung.h"
#include "plugin/orte.h"
#include "settings/docks.h"
#include "tests/support/obs_baum.h"
#include "tests/support/schutz.h"

namespace vantiro {
namespace {

namespace fs = std::filesystem;

// Installed and portable OBS in folders of the test, with the process and
// version look-ups replaced.
struct Liste : ::testing::Test {
  test::TempOrdner d;
  std::string installiertOrdner = verbinde({d.pfad, "Roaming", "obs-studio"});
  std::string installiertProgramm = verbinde({d.pfad, "Programme", "obs-studio"});
  std::vector<ProzessInfo> laufend;
  std::map<std::string, std::string> versionen;  // by root folder

  test::UmgebungsWert ordner{"VANTIRODOCKS_ORDNER", installiertOrdner};
  test::UmgebungsWert programm{"VANTIRODOCKS_PROGRAMM", installiertProgramm};
  test::SlotWert<decltype(runningObsProcesses)> slotLaufend{runningObsProcesses, [this] { return laufend; }};
  test::SlotWert<decltype(exeProductVersion)> slotVersion{exeProductVersion, [this](const std::string& exe) {
                                                            return versionen[elternOrdner(elternOrdner(elternOrdner(exe)))];
                                                          }};
  test::SlotWert<decltype(programDataFolder)> slotDaten{programDataFolder, [this] { return d / "ProgramData"; }};
  test::SprachWert deutsch{Sprache::de};

  std::string exe(const std::string& wurzel) { return verbinde({wurzel, "bin", "64bit", "obs64.exe"}); }
  // A running OBS of that folder, started with these arguments.
  ProzessInfo lauf(const std::string& wurzel, std::vector<std::string> argumente = {}) {
    return {.pfad = exe(wurzel), .argumente = std::move(argumente)};
  }
};

TEST_F(Liste, NothingFound) { EXPECT_TRUE(FindeInstallationen({}).empty()); }

// The OBS that runs on the installed OBS's settings decides how they are read,
// not the program the installer noted; and where OBS's own note of the
// version it last ran as reads another file or by other rules, nothing is
// set up.
TEST_F(Liste, TheVersionThatRunsOnTheSettingsDecides) {
  fs::create_directories(pfad(installiertOrdner));
  test::schreibe(verbinde({installiertOrdner, "user.ini"}), "[BasicWindow]\n");
  std::string steam = verbinde({d.pfad, "Steam", "obs-studio"});
  versionen[installiertProgramm] = "30.2.3";
  versionen[steam] = "31.0.2";
  struct Fall {
    const char* name;
    bool steamLaeuft;
    const char* letzte;  // [General] LastVersion, packed
    const char* version;
    const char* datei;   // "" with a reason
  };
  const Fall faelle[] = {
      {"the installer's OBS", false, "", "30.2.3", "global.ini"},
      {"another copy runs on these settings", true, "", "31.0.2", "user.ini"},
      {"the last one to run agrees", false, "503447555" /* 30.2.3 */, "30.2.3", "global.ini"},
      {"the last one to run was OBS 31", false, "520093698" /* 31.0.2 */, "30.2.3", ""},
      {"and it runs now", true, "520093698", "31.0.2", "user.ini"},
      {"a newer one runs than the last one to run", true, "503447555", "31.0.2", "user.ini"},
      {"an OBS 29.0 read by other rules", false, "486539266" /* 29.0.2 */, "30.2.3", ""},
      {"no number", false, "31.0.2", "30.2.3", "global.ini"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    test::schreibe(verbinde({installiertOrdner, "global.ini"}), std::string("[General]\nLastVersion=") + f.letzte + "\n");
    laufend = f.steamLaeuft ? std::vector<ProzessInfo>{lauf(steam)} : std::vector<ProzessInfo>{};
    auto liste = FindeInstallationen({});
    ASSERT_FALSE(liste.empty());
    EXPECT_EQ(liste[0].Version, f.version);
    if (*f.datei) {
      EXPECT_EQ(liste[0].Grund, "");
      EXPECT_EQ(liste[0].Datei, verbinde({installiertOrdner, f.datei}));
    } else {
      EXPECT_TRUE(liste[0].Grund.starts_with("Auf diesen Einstellungen lief zuletzt OBS ")) << liste[0].Grund;
      EXPECT_EQ(liste[0].Datei, "");
    }
  }
}

TEST_F(Liste, InstalledThenRunningThenExtraWithoutDuplicates) {
  fs::create_directories(pfad(installiertOrdner));
  std::string a = test::portablesObs(d / "A"), b = test::portablesObs(d / "B");
  laufend = {lauf(b, {"--portable"}), lauf(installiertProgramm)};
  std::string bAnders = b;
  bAnders.back() = 'b';  // only the letter case differs
  auto liste = FindeInstallationen({a, bAnders, d / "A/config", d / "kein-obs"});
  ASSERT_EQ(liste.size(), 3u);
  EXPECT_EQ(liste[0].Art, InstallationsArt::normal);
  EXPECT_EQ(liste[0].Name, "Installiertes OBS");
  EXPECT_EQ(liste[0].Ordner, installiertOrdner);
  EXPECT_EQ(liste[0].Programm, installiertProgramm);
  EXPECT_EQ(liste[1].Programm, b) << "the running one first, at its running path's place";
  EXPECT_EQ(liste[2].Programm, a);
}

// OBS installed where neither the default nor the installer's note points:
// the folder of the installed OBS that runs.
TEST_F(Liste, ProgramFolderOfARunningInstalledOBS) {
  fs::create_directories(pfad(installiertOrdner));
  std::string p = test::portablesObs(d / "P");
  std::string anderswo = d / "D/OBS Studio";
  fs::create_directories(pfad(verbinde({anderswo, "bin", "64bit"})));
  test::schreibe(exe(anderswo), "MZ");
  laufend = {lauf(p, {"--portable"}), lauf(anderswo)};
  auto liste = FindeInstallationen({});
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_EQ(pfad(liste[0].Programm), pfad(anderswo));
  EXPECT_TRUE(liste[0].Laeuft);
  laufend = {lauf(p), lauf(anderswo)};
  EXPECT_EQ(pfad(FindeInstallationen({})[0].Programm), pfad(anderswo)) << "not the portable one without its portable mode";
  laufend = {};
  EXPECT_EQ(FindeInstallationen({})[0].Programm, installiertProgramm) << "none runs: the default";
}

TEST_F(Liste, RunningRules) {
  fs::create_directories(pfad(installiertOrdner));
  std::string p = test::portablesObs(d / "P", "", false);
  struct Fall {
    const char* name;
    std::vector<ProzessInfo> laufend;
    bool installiert, portabel;
  };
  const ProzessInfo unlesbar{.argumente = std::vector<std::string>{}};
  const ProzessInfo argumenteUnbekannt{.pfad = exe(p)};
  const Fall faelle[] = {
      {"nothing runs", {}, false, false},
      {"installed from its folder", {lauf(installiertProgramm)}, true, false},
      {"installed from another folder", {lauf(d / "woanders")}, true, false},
      {"the portable one runs", {lauf(p, {"--portable"})}, false, true},
      {"the portable one, started with -p", {lauf(p, {"--multi", "-p"})}, false, true},
      // Without its portable mode it runs on the installed OBS's settings.
      {"the portable one, started without --portable", {lauf(p, {"--startstreaming"})}, true, true},
      {"the portable one, its arguments unknown", {argumenteUnbekannt}, true, true},
      {"an argument only like --portable", {lauf(p, {"--Portable", "-portable"})}, true, true},
      {"both run", {lauf(p, {"--portable"}), lauf(installiertProgramm)}, true, true},
      {"the portable one and one from elsewhere", {lauf(p, {"--portable"}), lauf(d / "woanders")}, true, true},
      {"one whose path cannot be read counts as the installed one", {unlesbar}, true, false},
      {"also beside a readable one", {unlesbar, lauf(p, {"--portable"})}, true, true},
  };
  for (const auto& f : faelle) {
    laufend = f.laufend;
    auto liste = FindeInstallationen({p});
    ASSERT_EQ(liste.size(), 2u) << f.name;
    EXPECT_EQ(liste[0].Laeuft, f.installiert) << f.name;
    EXPECT_EQ(liste[1].Laeuft, f.portabel) << f.name;
  }
  // OBS's marker files beside bin put it in portable mode whatever its arguments.
  for (auto marke : {"portable_mode", "obs_portable_mode", "portable_mode.txt", "obs_portable_mode.txt"}) {
    test::schreibe(verbinde({p, marke}), "");
    for (const auto& l : {lauf(p), argumenteUnbekannt}) {
      laufend = {l};
      auto liste = FindeInstallationen({p});
      EXPECT_FALSE(liste[0].Laeuft) << marke;
      EXPECT_TRUE(liste[1].Laeuft) << marke;
    }
    fs::remove(pfad(verbinde({p, marke})));
  }
}

TEST_F(Liste, SettingsFileByVersion) {
  const std::string nochmal = " Starte OBS einmal, schließe es wieder und klicke dann nochmal auf den Knopf unten.";
  struct Fall {
    std::string version;
    bool global, user;
    std::string datei;  // "global", "user" or ""
    std::string grund;
  };
  const Fall faelle[] = {
      {"27.2.4", true, true, "",
       "Dieses OBS ist Version 27.2.4. Die Docks brauchen OBS 28 oder neuer. Aktualisiere OBS (in OBS: Hilfe, Nach "
       "Updates suchen) und starte dieses Programm danach nochmal."},
      {"28.0.0", true, true, "global", ""},
      {"30.2.3", false, true, "", "In diesem OBS-Ordner liegt keine Einstellungsdatei." + nochmal},
      {"31.0.0", true, false, "", "Dieses OBS wurde seit dem letzten Update noch nicht gestartet." + nochmal},
      {"31.0.0", true, true, "user", ""},
      {"", true, true, "user", ""},
      {"", true, false, "global", ""},
      {"", false, false, "", "In diesem OBS-Ordner liegt keine Einstellungsdatei." + nochmal},
  };
  for (const auto& f : faelle) {
    test::TempOrdner e;
    std::string w = test::portablesObs(e / "OBS");
    std::string ordner = verbinde({w, "config", "obs-studio"});
    if (f.global) test::schreibe(verbinde({ordner, "global.ini"}), "[General]\n");
    if (f.user) test::schreibe(verbinde({ordner, "user.ini"}), "[BasicWindow]\n");
    versionen[w] = f.version;
    auto liste = FindeInstallationen({w});
    ASSERT_EQ(liste.size(), 1u);
    const auto& i = liste[0];
    EXPECT_EQ(i.Version, f.version);
    EXPECT_EQ(i.Datei, f.datei.empty() ? "" : verbinde({ordner, f.datei + ".ini"})) << f.version;
    EXPECT_EQ(i.Grund, f.grund) << f.version;
  }
  setzeSprachwert(Sprache::en);
  test::TempOrdner e;
  std::string w = test::portablesObs(e / "OBS");
  versionen[w] = "27.2.4";
  EXPECT_EQ(FindeInstallationen({w})[0].Grund,
            "This OBS is version 27.2.4. The docks need OBS 28 or newer. Update OBS (in OBS: Help, Check for updates) "
            "and run this program again.");
}

TEST_F(Liste, ConfigurationLocationOnlyForTheInstalledObs) {
  std::string eigene = d / "Eigene Konfig";
  fs::create_directories(pfad(verbinde({eigene, "obs-studio"})));
  test::schreibe(verbinde({eigene, "obs-studio", "user.ini"}), "[BasicWindow]\n");
  std::string global = "[Locations]\nConfiguration=" + iniMaskieren(eigene) + "\n";
  fs::create_directories(pfad(installiertOrdner));
  test::schreibe(verbinde({installiertOrdner, "global.ini"}), global);
  test::schreibe(verbinde({installiertOrdner, "user.ini"}), "[BasicWindow]\n");
  std::string p = test::portablesObs(d / "P");
  std::string pOrdner = verbinde({p, "config", "obs-studio"});
  test::schreibe(verbinde({pOrdner, "global.ini"}), global);
  test::schreibe(verbinde({pOrdner, "user.ini"}), "[BasicWindow]\n");
  versionen[installiertProgramm] = versionen[p] = "31.0.0";
  auto liste = FindeInstallationen({p});
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_EQ(liste[0].Datei, verbinde({eigene, "obs-studio", "user.ini"}));
  EXPECT_EQ(liste[1].Datei, verbinde({pOrdner, "user.ini"}));
  // A Configuration folder that does not exist falls back to the settings folder.
  test::schreibe(verbinde({installiertOrdner, "global.ini"}), "[Locations]\nConfiguration=" + d / "fehlt" + "\n");
  EXPECT_EQ(FindeInstallationen({})[0].Datei, verbinde({installiertOrdner, "user.ini"}));

  // The key twice: OBS 31 and later, the only ones that read it, read the
  // last, also where the version is not known (a plain reader takes the first).
  std::string andere = d / "Andere Konfig";
  fs::create_directories(pfad(verbinde({andere, "obs-studio"})));
  test::schreibe(verbinde({andere, "obs-studio", "user.ini"}), "[BasicWindow]\n");
  test::schreibe(verbinde({installiertOrdner, "global.ini"}), "[Locations]\nConfiguration=" + iniMaskieren(eigene) +
                                                                  "\nConfiguration=" + iniMaskieren(andere) + "\n");
  EXPECT_EQ(FindeInstallationen({})[0].Datei, verbinde({andere, "obs-studio", "user.ini"}));
  versionen[installiertProgramm] = "";
  EXPECT_EQ(FindeInstallationen({})[0].Datei, verbinde({andere, "obs-studio", "user.ini"}));
}

TEST_F(Liste, DocksPresentFromSettingsAndPairingFile) {
  std::string w = test::portablesObs(d / "OBS");
  std::string ordner = verbinde({w, "config", "obs-studio"});
  std::string dienst(dienstAdresse);
  DockListe liste;
  auto eintrag = [](std::string titel, std::string url) {
    JsonWert t, u;
    t.art = u.art = JsonWert::Art::text;
    t.text = std::move(titel);
    u.text = std::move(url);
    return Eintrag{{"title", t}, {"url", u}};
  };
  liste = {eintrag("A", "https://a.example"), eintrag("Feed", dienst + "/dock/feed"), eintrag("B", "https://b.example"),
           eintrag("Chat", dienst + "/dock/chat"), eintrag("C", "https://c.example")};
  Ini ini = *iniAusInhalt(verbinde({ordner, "user.ini"}), "");
  SetzeDocks(ini, liste);
  ASSERT_TRUE(ini.Speichern());
  auto eins = FindeInstallationen({w});
  ASSERT_EQ(eins.size(), 1u);
  EXPECT_EQ(eins[0].Vorhanden, (std::vector<std::string>{"feed", "chat"}));
  EXPECT_EQ(eins[0].FremdDocks, 3);
  EXPECT_EQ(eins[0].Plugin, "");

  // The plugin is in place: its pairing file adds the ids the settings lack.
  Installation i = eins[0];
  auto ziele = pluginZiele(i);
  fs::create_directories(pfad(ziele.binaer));
  fs::create_directories(pfad(ziele.daten));
  test::schreibe(verbinde({ziele.binaer, "vantiro.dll"}), "");
  test::schreibe(pluginListe(i), "{\"version\": \"1.2.0\", \"dateien\": []}");
  ASSERT_TRUE(SchreibeKopplung("kanal", {{"chat", "Chat", dienst + "/dock/chat"}, {"umfrage", "U", dienst + "/dock/umfrage"}}, i));
  auto zwei = FindeInstallationen({w});
  EXPECT_EQ(zwei[0].Plugin, "1.2.0");
  EXPECT_EQ(zwei[0].Vorhanden, (std::vector<std::string>{"feed", "chat", "umfrage"}));

  // A settings file that cannot be read keeps its path but reports no docks.
  fs::remove(pfad(verbinde({ordner, "user.ini"})));
  fs::create_directories(pfad(verbinde({ordner, "user.ini"})));
  auto drei = FindeInstallationen({w});
  EXPECT_EQ(drei[0].Datei, verbinde({ordner, "user.ini"}));
  EXPECT_EQ(drei[0].FremdDocks, 0);
  EXPECT_EQ(drei[0].Vorhanden, (std::vector<std::string>{"chat", "umfrage"}));
}

// The docks shown come from the file as it is now, whichever way it changed,
// even where the change keeps its size and its time of last change.
TEST_F(Liste, DocksFollowEveryChangeOfTheSettingsFile) {
  std::string w = test::portablesObs(d / "OBS");
  std::string user = verbinde({w, "config", "obs-studio", "user.ini"});
  versionen[w] = "31.0.0";
  // n foreign docks, always 300 bytes.
  auto mitDocks = [](int n) {
    std::string docks;
    for (int k = 0; k < n; ++k)
      docks += std::string(k ? "," : "") + R"({"title":"D)" + std::to_string(k) + R"(","url":"https://d.example/)" +
               std::to_string(k) + R"(","uuid":"u)" + std::to_string(k) + "\"}";
    std::string ini = "[BasicWindow]\nExtraBrowserDocks=[" + docks + "]\nPad=";
    return ini + std::string(299 - ini.size(), 'x') + "\n";
  };
  auto alt = fs::file_time_type::clock::now() - std::chrono::hours(1);
  auto setze = [&](int n) {
    test::schreibe(user, mitDocks(n));
    fs::last_write_time(pfad(user), alt);
  };
  auto fremde = [&] { return FindeInstallationen({w}).at(0).FremdDocks; };
  setze(1);
  ASSERT_EQ(fremde(), 1);
  ASSERT_EQ(fremde(), 1);

  const std::pair<const char*, std::function<void(int)>> aenderungen[] = {
      {"rewritten in place", setze},
      {"replaced by a rename", [&](int n) {
         test::schreibe(user + ".neu", mitDocks(n));
         fs::last_write_time(pfad(user + ".neu"), alt);
         fs::rename(pfad(user + ".neu"), pfad(user));
       }},
      {"written just now", [&](int n) { test::schreibe(user, mitDocks(n)); }},
  };
  int n = 1;
  for (const auto& [wie, aendere] : aenderungen) {
    n = n == 1 ? 2 : 1;
    aendere(n);
    EXPECT_EQ(fremde(), n) << wie;
    EXPECT_EQ(fremde(), n) << wie;
  }
}

}  // namespace
}  // namespace vantiro

namespace vantiro {
namespace {

// OBS's next start says whether what was set up loaded: the plugin by its
// module lines (only from a start after its installation), the docks by the
// browser module.
TEST(Bestaetigung, FromTheNextStartsLog) {
  using namespace std::chrono_literals;
  const std::string liste = "09:01:11.000: ---------------------------------\n09:01:11.000:   Loaded Modules:\n";
  const std::string striche = "09:01:11.000: ---------------------------------\n";
  auto log = [](const std::string& s) { return "09:01:10.123: OBS 31.0.2 (64-bit, windows)\n" + s; };
  struct Fall {
    const char* name;
    bool plugin;
    std::string log;
    bool nachDerInstallation;
    const char* stand;
    const char* grund;
  };
  const Fall faelle[] = {
      {"plugin loaded", true, log(liste + "09:01:11.000:     obs-browser.dll\n09:01:11.000:     vantiro.dll\n" + striche), true, "geladen", ""},
      {"plugin switched off", true, log("09:01:10.900: Skipping module 'vantiro', is disabled\n" + liste + striche), true,
       "nicht-geladen", "switched off in OBS's plugin manager"},
      {"plugin left out in safe mode", true, log("09:01:10.900: Skipping module 'vantiro', not on safe list\n" + liste + striche), true,
       "nicht-geladen", "OBS ran in safe mode"},
      {"plugin failed to load", true, log("09:01:10.900: Module 'C:/o/vantiro.dll' not loaded\n" + liste + striche), true,
       "nicht-geladen", "Windows could not load it"},
      {"a start from before the installation", true, log("09:01:10.900: Skipping module 'vantiro', is disabled\n"), false, "", ""},
      {"OBS still starting", true, log(""), true, "", ""},
      {"docks, browser module loaded", false, log(liste + "09:01:11.000:     obs-browser.dll\n" + striche), true, "geladen", ""},
      {"docks, no browser module", false, log(liste + "09:01:11.000:     win-capture.dll\n" + striche), true, "nicht-geladen",
       "OBS did not load its browser module"},
      {"docks, a list that OBS is still writing", false, log(liste + "09:01:11.000:     win-capture.dll\n"), true, "", ""},
  };
  test::SprachWert englisch{Sprache::en};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    test::TempOrdner d;
    Installation i{.Art = InstallationsArt::portable, .Programm = d / "OBS", .Ordner = d / "OBS/config/obs-studio",
                   .Version = "31.0.2", .Vorhanden = {"feed"}, .Plugin = f.plugin ? "1.2.0" : ""};
    auto jetzt = std::chrono::system_clock::now();
    fs::create_directories(pfad(i.Ordner + "/logs"));
    std::string logDatei = i.Ordner + "/logs/2026-12-16 09-01-10.txt";
    test::schreibe(logDatei, f.log);
    fs::last_write_time(pfad(logDatei), std::chrono::file_clock::from_sys(jetzt - 1min));
    if (f.plugin) {
      fs::create_directories(pfad(elternOrdner(pluginListe(i))));
      test::schreibe(pluginListe(i), "{}");
      fs::last_write_time(pfad(pluginListe(i)), std::chrono::file_clock::from_sys(jetzt - (f.nachDerInstallation ? 5min : 0min)));
    }
    bestaetige(i);
    EXPECT_EQ(i.Bestaetigt, f.stand);
    EXPECT_EQ(i.BestaetigtGrund, f.grund);
  }
}

}  // namespace
}  // namespace vantiro

namespace vantiro {
namespace {

// A folder of OBS's shape is a portable OBS only where OBS runs it so: its
// marker file, a run with --portable, or its newest log's "Portable mode: true".
TEST_F(Liste, PortableOnlyWhereOBSRunsItPortable) {
  fs::create_directories(pfad(installiertOrdner));
  struct Fall {
    const char* name;
    bool marke;
    const char* log;
    std::vector<std::string> laeuftMit;  // empty: not running
    bool ziel;
  };
  const Fall faelle[] = {
      {"a marker file", true, "", {}, true},
      {"its last start was portable", false, "09:01:10.100: Portable mode: true\n09:01:10.123: OBS 31.0.2 (64-bit, windows)\n", {}, true},
      {"its last start was not", false, "09:01:10.100: Portable mode: false\n09:01:10.123: OBS 31.0.2 (64-bit, windows)\n", {}, false},
      {"no log at all", false, "", {}, false},
      {"runs with --portable now", false, "", {"--portable"}, true},
      {"runs without it", false, "", {"--profile", "x"}, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    test::TempOrdner t;
    std::string p = test::portablesObs(t / "P", "", f.marke);
    versionen[p] = "31.0.2";
    test::schreibe(verbinde({p, "config", "obs-studio", "user.ini"}), "[BasicWindow]\n");
    if (*f.log) {
      fs::create_directories(pfad(verbinde({p, "config", "obs-studio", "logs"})));
      test::schreibe(verbinde({p, "config", "obs-studio", "logs", "2026-12-16 09-01-10.txt"}), f.log);
    }
    laufend = f.laeuftMit.empty() ? std::vector<ProzessInfo>{} : std::vector<ProzessInfo>{lauf(p, f.laeuftMit)};
    auto liste = FindeInstallationen({p});
    auto it = std::find_if(liste.begin(), liste.end(), [&](const Installation& i) { return i.Programm == p; });
    ASSERT_NE(it, liste.end());
    EXPECT_EQ(it->Grund.empty(), f.ziel) << it->Grund;
    if (!f.ziel) EXPECT_TRUE(it->Grund.starts_with("Dieses OBS läuft nicht als portables OBS")) << it->Grund;
  }
}

}  // namespace
}  // namespace vantiro
