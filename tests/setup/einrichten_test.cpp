#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include "core/json.h"
#include "core/sprache.h"
#include "core/text.h"
#include "platform/ordner.h"
#include "platform/datei.h"
#include "platform/pfad.h"
#include "plugin/kopplung.h"
#include "plugin/orte.h"
#include "plugin/paket.h"
#include "settings/ini.h"
#include "settings/sicherung.h"
#include "setup/einrichten.h"
#include "tests/support/dateien.h"
#include "tests/support/dienst.h"
#include "tests/support/schutz.h"
#include "tests/support/zip.h"

#ifdef _WIN32
#include "tests/support/halter.h"
#endif

namespace vantiro {
namespace {

namespace fs = std::filesystem;

// A settings file with a byte order mark, CR LF line ends and a foreign dock
// between the lines OBS keeps there.
const std::string einstellungen =
    "\xEF\xBB\xBF[General]\r\nName=Unbenannt\r\n\r\n[BasicWindow]\r\ngeometry=AdnQywADAAAAAAAA\r\n"
    "ExtraBrowserDocks=[{\"title\": \"Mein Dock\", \"url\": \"https://example.com/mein?a=1&b=2\", \"uuid\": \"f1\"}]\r\n"
    "DockState=AAAA/wAAAAD9\r\n";

// The lines of the file apart from the dock list.
std::vector<std::string> ohneDocks(const std::string& inhalt) {
  auto ini = *iniAusInhalt("x", inhalt);
  long z = ini.zeile("BasicWindow", "ExtraBrowserDocks");
  if (z >= 0) ini.zeilen.erase(ini.zeilen.begin() + z);
  return ini.zeilen;
}

struct Einrichtung : ::testing::Test {
  test::TempOrdner d;
  test::UmgebungsWert daten{"VANTIRODOCKS_DATEN", d / "Daten"};
  test::SprachWert deutsch{Sprache::de};
  test::SlotWert<decltype(programDataFolder)> pd{programDataFolder, [this] { return d / "ProgramData"; }};
  Installation obs{.Art = InstallationsArt::portable, .Programm = d / "OBS", .Ordner = d / "OBS/config/obs-studio",
                   .Version = "31.0.2", .Datei = d / "OBS/config/obs-studio/basic/profiles/Unbenannt/basic.ini"};
  const std::vector<DockWunsch> wuensche = {{"feed", "Aktivität", test::dockAdresse("feed")},
                                            {"chat", "Chat <live>", test::dockAdresse("chat")}};
  PluginPaketBereit paket{{"1.2.0", "vantiro-1.2.0.zip", std::string(64, 'a'), "30.0", "31"}, test::pluginZip()};

  void SetUp() override {
    fs::create_directories(pfad(elternOrdner(obs.Datei)));
    test::schreibe(obs.Datei, einstellungen);
  }
  size_t sicherungen() {
    auto l = listeOrdner(sicherungsOrdner());
    size_t n = 0;
    if (l)
      for (const auto& e : *l) n += !e.istOrdner;
    return n;
  }
};

TEST_F(Einrichtung, PluginWayTakesOutEarlierDocks) {
  auto docks = Einrichten("kanal", wuensche, nullptr, obs);
  ASSERT_TRUE(docks) << docks.error().text;
  EXPECT_EQ(docks->Weg, "docks");
  EXPECT_EQ(docks->Docks, (std::vector<std::string>{"Aktivität", "Chat <live>"}));
  EXPECT_EQ(docks->FremdDocks, 1);
  EXPECT_EQ(PluginVorhanden(obs), "");
  size_t vorher = sicherungen();

  std::string mitDocks = test::lies(obs.Datei);
  auto plugin = Einrichten("kanal", wuensche, &paket, obs);
  ASSERT_TRUE(plugin) << plugin.error().text;
  // The result names the backup of the settings as they were, with the docks.
  EXPECT_EQ(elternOrdner(plugin->Sicherung), sicherungsOrdner());
  EXPECT_EQ(test::lies(plugin->Sicherung), mitDocks);
  EXPECT_EQ(ergebnisJSON(*plugin),
            "{\"weg\":\"plugin\",\"datei\":" + jsonString(kopplungsDatei(obs)) + ",\"sicherung\":" + jsonString(plugin->Sicherung) +
                ",\"docks\":[\"Aktivität\",\"Chat \\u003clive\\u003e\"],\"fremdDocks\":1,\"warKaputt\":false,\"plugin\":\"1.2.0\",\"altesPlugin\":\"\"}");
  EXPECT_EQ(PluginVorhanden(obs), "1.2.0");
  EXPECT_EQ(LeseKopplung(obs), (std::vector<std::string>{"feed", "chat"}));
  EXPECT_EQ(test::lies(obs.Datei), einstellungen) << "the foreign dock alone, every other byte as it was";
  EXPECT_EQ(sicherungen(), vorher + 1) << "the settings were backed up before the own docks went";
}

// A replayed, validly signed record never brings an older plugin back, and
// the same version replaces the files only where they are no longer as
// written (a list of an older version, without checksums, counts as not known).
TEST_F(Einrichtung, NeverAnOlderPluginAndTheSameVersionOnlyWhereItIsDamaged) {
  const std::string dll = verbinde({pluginZiele(obs).binaer, "vantiro.dll"});
  auto mit = [&](const std::string& version, const std::string& inhalt) {
    return PluginPaketBereit{{version, "vantiro-" + version + ".zip", std::string(64, 'a'), "30.0", "31"}, test::pluginZip(inhalt)};
  };
  // As the set-up request does: a plugin that stays gets no bytes.
  auto richteEin = [&](PluginPaketBereit p) {
    obs.Plugin = PluginVorhanden(obs);
    if (!pluginBleibt(p.stand.version, obs).empty()) p.bytes.clear();
    auto r = Einrichten("kanal", wuensche, &p, obs);
    EXPECT_TRUE(r) << r.error().text;
    return r ? r->Plugin : "";
  };
  ASSERT_EQ(richteEin(mit("2.0.0", "MZ-zwei")), "2.0.0");
  EXPECT_EQ(pluginBleibt("2.0.0", (obs.Plugin = "2.0.0", obs)), "gleich");
  struct Fall {
    const char* was;
    std::function<void()> vorher;
    std::string version, inhalt;
    std::string danach;  // the DLL's bytes afterwards
  };
  const Fall faelle[] = {
      {"an older release", [] {}, "1.0.0", "MZ-eins", "MZ-zwei"},
      {"the same version, other bytes, the files intact", [] {}, "2.0.0", "MZ-anders", "MZ-zwei"},
      {"the same version, the DLL damaged", [&] { test::schreibe(dll, "kaputt"); }, "2.0.0", "MZ-anders", "MZ-anders"},
      {"the same version, a list without checksums",
       [&] {
         auto l = *LesePluginDateien(obs);
         l.pruefsummen.clear();
         test::schreibe(pluginListe(obs), pluginDateienJSON(l));
       },
       "2.0.0", "MZ-wieder", "MZ-wieder"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    f.vorher();
    EXPECT_EQ(richteEin(mit(f.version, f.inhalt)), "2.0.0");
    EXPECT_EQ(test::lies(dll), f.danach);
    EXPECT_EQ(PluginVorhanden(obs), "2.0.0");
    EXPECT_EQ(LeseKopplung(obs), (std::vector<std::string>{"feed", "chat"})) << "the pairing is written all the same";
  }
  // A newer release goes in.
  EXPECT_EQ(richteEin(mit("2.1.0", "MZ-neu")), "2.1.0");
  EXPECT_EQ(test::lies(dll), "MZ-neu");
}

// Another plugin's file where a package file would go (a DLL two plugins
// both ship, in a portable OBS's shared plugin folder) is never replaced: the
// docks instead, with the reason, and the file is still there after a
// removal. A name too long to be backed up keeps the plugin out as well.
TEST_F(Einrichtung, AnotherPluginsFileAndAnOverlongNameKeepThePluginOut) {
  test::SprachWert englisch{Sprache::en};
  const std::string fremd = verbinde({pluginZiele(obs).binaer, "gemeinsam.dll"});
  fs::create_directories(pfad(pluginZiele(obs).binaer));
  test::schreibe(fremd, "MZ-anderes-plugin");
  PluginPaketBereit mitGemeinsam = paket;
  mitGemeinsam.bytes = test::zipAus({{"vantiro/bin/64bit/vantiro.dll", "MZ-vantiro"},
                                     {"vantiro/bin/64bit/gemeinsam.dll", "MZ-unsere-fassung"}});
  std::string grund = ladeGrund(mitGemeinsam, obs, {});
  EXPECT_TRUE(grund.starts_with("OBS's plugin folder already holds a file that the Vantiro plugin brings and that this "
                                "program did not put there (" + fremd + ")"))
      << grund;
  EXPECT_TRUE(grund.ends_with("So the docks were set up as browser docks instead.")) << grund;
  // Handed the package all the same, the installation itself refuses: the
  // docks instead, the file untouched, through a removal as well.
  auto e = Einrichten("kanal", wuensche, &mitGemeinsam, obs);
  ASSERT_TRUE(e) << e.error().text;
  EXPECT_EQ(e->Weg, "docks");
  EXPECT_EQ(test::lies(fremd), "MZ-anderes-plugin");
  ASSERT_TRUE(Entfernen(obs));
  EXPECT_EQ(test::lies(fremd), "MZ-anderes-plugin");
  // Our own file from an earlier installation is ours to replace.
  fs::remove(pfad(fremd));
  ASSERT_TRUE(Einrichten("kanal", wuensche, &mitGemeinsam, obs));
  EXPECT_EQ(ladeGrund(mitGemeinsam, obs, {}), "") << "its own files are in the installed list";

  PluginPaketBereit langerName = paket;
  langerName.bytes = test::zipAus({{"vantiro/bin/64bit/vantiro.dll", "MZ-vantiro"},
                                   {"vantiro/data/" + std::string(201, 'n') + ".ini", "x"}});
  EXPECT_EQ(ladeGrund(langerName, obs, {}),
            "The plugin package holds a file name over 200 bytes, which could not be installed and removed safely. So "
            "the docks were set up as browser docks instead.");
  langerName.bytes = test::zipAus({{"vantiro/bin/64bit/vantiro.dll", "MZ-vantiro"},
                                   {"vantiro/data/" + std::string(198, 'n') + ".i", "x"}});
  EXPECT_EQ(ladeGrund(langerName, obs, {}), "") << "200 bytes with the ending still fit";
}

TEST_F(Einrichtung, DocksWayWhenThePluginDoesNotFitOrFails) {
  ASSERT_TRUE(Einrichten("kanal", wuensche, &paket, obs));
  ASSERT_EQ(PluginVorhanden(obs), "1.2.0");

  Installation neuer = obs;
  neuer.Version = "32.0.0";  // beyond obsMax 31
  auto e = Einrichten("kanal", wuensche, &paket, neuer);
  ASSERT_TRUE(e) << e.error().text;
  EXPECT_EQ(e->Weg, "docks");
  EXPECT_EQ(PluginVorhanden(obs), "") << "the old plugin went before the docks came";
  EXPECT_FALSE(existiert(kopplungsDatei(obs))) << "its pairing file went with it";
  EXPECT_FALSE(existiert(elternOrdner(kopplungsDatei(obs))));

  // A package whose DLL does not read back: the plugin way is given up.
  PluginPaketBereit kaputt = paket;
  kaputt.bytes[kaputt.bytes.find("MZ-vantiro") + 3] ^= 1;
  e = Einrichten("kanal", wuensche, &kaputt, obs);
  ASSERT_TRUE(e) << e.error().text;
  EXPECT_EQ(e->Weg, "docks");
  EXPECT_EQ(e->Docks.size(), 2u);
  EXPECT_FALSE(existiert(verbinde({pluginZiele(obs).daten, "locale"}))) << "nothing of the failed plugin stays";
  EXPECT_EQ(ohneDocks(test::lies(obs.Datei)), ohneDocks(einstellungen));
}

TEST(Maschine, ReadFromThePEHeader) {
  EXPECT_EQ(peMaschine(test::peDatei(0xAA64)), 0xAA64);
  EXPECT_EQ(peMaschine(test::peDatei(0x8664) + "rest"), 0x8664);
  std::string fern = test::peDatei(0x8664);
  fern[0x3C] = 0x7E;  // the header would lie past the end
  for (const std::string& kein : {std::string("MZ-vantiro"), std::string(), fern, "ZM" + test::peDatei(0x8664).substr(2)})
    EXPECT_EQ(peMaschine(kein), std::nullopt);
  EXPECT_EQ(maschinenName(0xAA64), "ARM64");
  EXPECT_EQ(maschinenName(0x01C4), "0x01C4");
}

// The plugin goes only into an OBS built for its DLL's machine; otherwise the
// docks, and the note says why.
TEST_F(Einrichtung, ThePluginOnlyWhereItsMachineMatchesOBS) {
  struct Fall {
    const char* name;
    std::optional<std::uint16_t> obs;
    std::uint16_t dll;
    const char* weg;
  };
  const Fall faelle[] = {
      {"x64 in x64", 0x8664, 0x8664, "plugin"},        {"ARM64 in ARM64", 0xAA64, 0xAA64, "plugin"},
      {"x64 in ARM64", 0xAA64, 0x8664, "docks"},       {"ARM64 in x64", 0x8664, 0xAA64, "docks"},
      {"x86 in x64", 0x8664, 0x014C, "docks"},         {"OBS's file unreadable", std::nullopt, 0x8664, "plugin"},
  };
  std::string exe = verbinde({obs.Programm, "bin", "64bit", "obs64.exe"});
  fs::create_directories(pfad(elternOrdner(exe)));
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    fs::remove(pfad(exe));
    if (f.obs) test::schreibe(exe, test::peDatei(*f.obs));
    PluginPaketBereit p = paket;
    p.bytes = test::pluginZip(test::peDatei(f.dll));
    auto e = Einrichten("kanal", wuensche, &p, obs);
    ASSERT_TRUE(e) << e.error().text;
    EXPECT_EQ(e->Weg, f.weg);
    EXPECT_EQ(PluginVorhanden(obs), e->Weg == "plugin" ? "1.2.0" : "");
    EXPECT_EQ(maschinenGrund(p, obs).empty(), e->Weg == "plugin");
  }
  test::SprachWert englisch{Sprache::en};
  PluginPaketBereit x64 = paket;
  x64.bytes = test::pluginZip(test::peDatei(0x8664));
  test::schreibe(exe, test::peDatei(0xAA64));
  EXPECT_EQ(maschinenGrund(x64, obs),
            "This OBS is built for ARM64, but the plugin is only available for x64. So the docks were set up as browser "
            "docks instead.");
}

// OBS loads no plugin made for Qt 5 (28 and later), none switched off in its
// plugin manager (32 and later, where a new installation does not switch it
// on), and only its own in safe mode (30 and later): the docks instead.
TEST_F(Einrichtung, ThePluginWayOnlyWhereOBSLoadsIt) {
  const std::string an = R"([{"display_name":"Vantiro","module_name":"vantiro","id":"vantiro","version":"1.2.0","enabled":true,)"
                         R"("sources":[],"outputs":[],"encoders":[],"services":[]}])";
  std::string aus = an;
  aus.replace(aus.find("true"), 4, "false");
  std::string ohneId = aus;
  ohneId.replace(ohneId.find(R"("id":"vantiro",)"), 15, "");
  const std::string qt6 = test::peMitImporten(0x8664, {"obs.dll", "Qt6Core.dll", "KERNEL32.dll"});
  const std::string qt5 = test::peMitImporten(0x8664, {"obs.dll", "Qt5Core.dll", "Qt5Widgets.dll"});
  auto mitArgumenten = [](std::vector<std::string> a) { return std::vector<ProzessInfo>{{.pid = 1, .argumente = a}}; };
  struct Fall {
    const char* name;
    const char* version;
    std::string dll;
    std::string module;  // the plugin manager's file, where there is one
    std::string moduleAnderswo;  // the same, where global.ini's [Locations] moves it
    std::vector<ProzessInfo> laufend;
    const char* grund;  // the start of the note; "" where it loads
  };
  const Fall faelle[] = {
      {"Qt 6, as OBS 28 and later", "30.2.3", qt6, "", "", {}, ""},
      {"Qt 5", "30.2.3", qt5, "", "", {}, "Das Plugin ist für eine ältere OBS-Fassung gebaut (Qt 5)"},
      {"switched off in OBS 32", "32.0.1", qt6, aus, "", {}, "Im Plugin-Manager von OBS ist das Vantiro-Plugin ausgeschaltet."},
      {"switched on", "32.0.1", qt6, an, "", {}, ""},
      {"off in the file of a moved settings place", "32.0.1", qt6, "", aus, {}, "Im Plugin-Manager"},
      {"an entry lacking a member is skipped", "32.0.1", qt6, ohneId, "", {}, ""},
      {"a file OBS cannot read, which it replaces", "32.0.1", qt6, aus.substr(0, 40), "", {}, ""},
      {"OBS 31 has no plugin manager", "31.0.2", qt6, aus, "", {}, ""},
      {"safe mode", "30.2.3", qt6, "", "", mitArgumenten({"--safe-mode"}), "OBS läuft gerade im abgesicherten Modus"},
      {"only OBS's own modules", "31.0.2", qt6, "", "", mitArgumenten({"--profile", "x", "--only-bundled-plugins"}),
       "OBS läuft gerade im abgesicherten Modus"},
      {"no safe mode before OBS 30", "29.1.3", qt6, "", "", mitArgumenten({"--safe-mode"}), ""},
      {"other arguments", "30.2.3", qt6, "", "", mitArgumenten({"--portable", "--startstreaming"}), ""},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Installation i = obs;
    i.Version = f.version;
    fs::remove_all(pfad(i.Ordner + "/plugin_manager"));
    fs::remove_all(pfad(d / "Anderswo"));
    fs::remove(pfad(i.Ordner + "/global.ini"));
    fs::create_directories(pfad(i.Ordner + "/plugin_manager"));
    if (!f.module.empty()) test::schreibe(i.Ordner + "/plugin_manager/modules.json", f.module);
    if (!f.moduleAnderswo.empty()) {
      fs::create_directories(pfad(d / "Anderswo/obs-studio/plugin_manager"));
      test::schreibe(d / "Anderswo/obs-studio/plugin_manager/modules.json", f.moduleAnderswo);
      // As OBS writes a path there: escaped.
      test::schreibe(i.Ordner + "/global.ini", "[Locations]\nPluginManagerSettings=" + iniMaskieren(d / "Anderswo") + "\n");
    }
    PluginPaketBereit p = paket;
    p.bytes = test::pluginZip(f.dll);
    std::string grund = ladeGrund(p, i, f.laufend);
    EXPECT_TRUE(grund.starts_with(f.grund)) << grund;
    EXPECT_EQ(grund.empty(), std::string_view(f.grund).empty()) << grund;
    if (!grund.empty()) EXPECT_TRUE(grund.ends_with(" Deshalb sind die Docks als Browser-Docks eingerichtet.")) << grund;
  }
}

// A start after the plugin's installation that could not load it: the same
// files are not installed again. One from before it, or in safe mode, passes.
TEST_F(Einrichtung, APluginThatDidNotLoadIsNotInstalledAgain) {
  using namespace std::chrono_literals;
  struct Fall {
    const char* name;
    const char* zeile;
    bool nachDerInstallation;
    bool docks;
  };
  const Fall faelle[] = {
      {"failed to load after its installation", "Module 'C:/OBS/obs-plugins/64bit/vantiro.dll' not loaded", true, true},
      {"failed to load before it", "Module 'C:/OBS/obs-plugins/64bit/vantiro.dll' not loaded", false, false},
      {"left out in a safe-mode start", "Skipping module 'vantiro', not on safe list", true, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    auto jetzt = std::chrono::system_clock::now();
    fs::create_directories(pfad(elternOrdner(pluginListe(obs))));
    test::schreibe(pluginListe(obs), "{}");
    fs::last_write_time(pfad(pluginListe(obs)), std::chrono::file_clock::from_sys(jetzt - 10min));
    fs::create_directories(pfad(obs.Ordner + "/logs"));
    std::string log = obs.Ordner + "/logs/2026-12-16 09-01-10.txt";
    test::schreibe(log, std::string("09:01:10.123: OBS 31.0.2 (64-bit, windows)\n09:01:10.900: ") + f.zeile + "\n");
    fs::last_write_time(pfad(log), std::chrono::file_clock::from_sys(jetzt - (f.nachDerInstallation ? 1min : 20min)));
    PluginPaketBereit p = paket;
    p.bytes = test::pluginZip(test::peMitImporten(0x8664, {"obs.dll"}));
    std::string grund = ladeGrund(p, obs, {});
    EXPECT_EQ(!grund.empty(), f.docks) << grund;
    if (f.docks) EXPECT_TRUE(grund.starts_with("Beim letzten Start hat OBS das Vantiro-Plugin nicht geladen")) << grund;
    fs::remove(pfad(log));
  }
}

TEST(Maschine, TheImportTableOfAProgramFile) {
  EXPECT_EQ(peImporte(test::peMitImporten(0x8664, {"obs.dll", "Qt5Core.dll"})), (std::vector<std::string>{"obs.dll", "Qt5Core.dll"}));
  EXPECT_EQ(peImporte(test::peMitImporten(0xAA64, {})), std::vector<std::string>{});
  std::string abgeschnitten = test::peMitImporten(0x8664, {"obs.dll"});
  abgeschnitten.resize(abgeschnitten.size() - 5);  // the name runs past the end
  for (const std::string& kein : {test::peDatei(0x8664), std::string("MZ"), abgeschnitten})
    EXPECT_EQ(peImporte(kein), std::vector<std::string>{});
#ifdef _WIN32
  // A real one: this test program's own file, as the linker wrote it.
  auto selbst = leseDatei(*eigenesProgramm());
  ASSERT_TRUE(selbst);
  auto importe = peImporte(*selbst);
  EXPECT_TRUE(std::any_of(importe.begin(), importe.end(), [](const std::string& n) { return klein(n) == "kernel32.dll"; }));
#endif
}

TEST_F(Einrichtung, RemovalOfBothWays) {
  ASSERT_TRUE(Einrichten("kanal", wuensche, nullptr, obs));
  std::string mitDocks = test::lies(obs.Datei);
  auto e = Entfernen(obs);
  ASSERT_TRUE(e) << e.error().text;
  EXPECT_EQ(elternOrdner(e->Sicherung), sicherungsOrdner());
  EXPECT_EQ(test::lies(e->Sicherung), mitDocks) << "the backup of the settings as they were";
  EXPECT_EQ(ergebnisJSON(*e), "{\"weg\":\"entfernt\",\"datei\":" + jsonString(obs.Datei) + ",\"sicherung\":" +
                                  jsonString(e->Sicherung) + ",\"docks\":null,\"fremdDocks\":1,\"warKaputt\":false,\"plugin\":\"\",\"altesPlugin\":\"\"}");
  EXPECT_EQ(test::lies(obs.Datei), einstellungen) << "the foreign dock alone, written back as it was";

  ASSERT_TRUE(Einrichten("kanal", wuensche, &paket, obs));
  size_t vorher = sicherungen();
  e = Entfernen(obs);
  ASSERT_TRUE(e) << e.error().text;
  EXPECT_EQ(PluginVorhanden(obs), "");
  EXPECT_FALSE(existiert(kopplungsDatei(obs)));
  EXPECT_EQ(sicherungen(), vorher) << "no own docks: the settings are not backed up";
  EXPECT_EQ(test::lies(obs.Datei), einstellungen);
}

// After installations cut off half-way (the program was killed, once or
// twice in a row), the next set-up or removal takes the cut-off one away and
// says where the plugin from before them lies.
TEST_F(Einrichtung, ACutOffInstallationNamesTheBackupOfThePluginBeforeIt) {
  struct Absturz {};
  PluginPaketBereit abgelehnt = paket, vorher = paket;
  abgelehnt.bytes = "kein ZIP";
  vorher.bytes = test::pluginZip("MZ-vorher");
  const std::function<std::expected<Ergebnis, Fehler>()> anfragen[] = {
      [&] { return Einrichten("kanal", wuensche, nullptr, obs); }, [&] { return Entfernen(obs); },
      [&] { return Einrichten("kanal", wuensche, &abgelehnt, obs); }};
  for (const auto& anfrage : anfragen) {
    ASSERT_TRUE(Einrichten("kanal", wuensche, &vorher, obs));
    for (int abbrueche = 0; abbrueche < 2; ++abbrueche) {
      test::SlotWert<decltype(nachPluginDatei)> halt{nachPluginDatei, [](size_t k) {
        if (k == 1) throw Absturz{};
      }};
      EXPECT_THROW((void)Einrichten("kanal", wuensche, &paket, obs), Absturz);
    }
    auto e = anfrage();
    ASSERT_TRUE(e) << e.error().text;
    EXPECT_EQ(PluginVorhanden(obs), "");
    EXPECT_EQ(elternOrdner(e->AltesPlugin), sicherungsOrdner());
    EXPECT_EQ(test::lies(verbinde({e->AltesPlugin, "0-vantiro.dll"})), "MZ-vorher")
        << "the DLL of the plugin that was finished before";
    EXPECT_NE(ergebnisJSON(*e).find("\"altesPlugin\":" + jsonString(e->AltesPlugin)), std::string::npos);
  }
}

TEST_F(Einrichtung, RunningOrUnreadableTargets) {
  ASSERT_TRUE(Einrichten("kanal", wuensche, &paket, obs));
  Installation laeuft = obs;
  laeuft.Laeuft = true;
  for (auto e : {Einrichten("kanal", wuensche, nullptr, laeuft), Entfernen(laeuft)}) {
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().text, "OBS läuft noch. Solange OBS offen ist, lässt sich nichts einrichten.");
  }
  EXPECT_EQ(PluginVorhanden(obs), "1.2.0");

  // The plugin goes even when the settings cannot be read afterwards.
  fs::remove(pfad(obs.Datei));
  fs::create_directories(pfad(obs.Datei));
  auto e = Entfernen(obs);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().text, "Die Einstellungsdatei von OBS ließ sich nicht lesen (" + obs.Datei + "). Es wurde nichts geändert.");
  EXPECT_EQ(PluginVorhanden(obs), "");
}

#ifdef _WIN32
// OBS (or anything) holds the old plugin's DLL: neither way may go on.
TEST_F(Einrichtung, PluginThatCannotBeRemovedStopsBothRequests) {
  ASSERT_TRUE(Einrichten("kanal", wuensche, &paket, obs));
  test::Halter h(verbinde({pluginZiele(obs).binaer, "vantiro.dll"}), d / "marker");
  size_t vorher = sicherungen();
  auto e = Einrichten("kanal", wuensche, nullptr, obs);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().text,
            "Das früher eingespielte Plugin ließ sich nicht entfernen. Es wurde nichts weiter geändert. Schließe OBS ganz und "
            "versuche es nochmal.");
  EXPECT_EQ(test::lies(obs.Datei), einstellungen);
  e = Entfernen(obs);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().text, "Das Plugin ließ sich nicht entfernen. Schließe OBS ganz und versuche es nochmal.");
  // The reason names the file once, in one line without brackets.
  const std::string& grund = e.error().grund;
  EXPECT_NE(grund.find("vantiro.dll"), std::string::npos) << grund;
  EXPECT_EQ(grund.find("vantiro.dll"), grund.rfind("vantiro.dll")) << grund;
  EXPECT_EQ(grund.find_first_of("()"), std::string::npos) << grund;
  EXPECT_EQ(test::lies(obs.Datei), einstellungen);
  EXPECT_EQ(sicherungen(), vorher) << "the settings were not even backed up";
}
#endif

}  // namespace
}  // namespace vantiro
