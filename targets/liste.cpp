#include "targets/liste.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "core/fortschritt.h"
#include "core/sprache.h"
#include "core/text.h"
#include "obs/portable.h"
#include "obs/steuerung.h"
#include "platform/datei.h"
#include "platform/pfad.h"
#include "plugin/kopplung.h"
#include "plugin/orte.h"
#include "settings/docks.h"
#include "settings/ini.h"

namespace vantiro {

namespace {

constexpr int mindestVersion = 28;

// What the status shows of a settings file. The page asks for it every few
// seconds and a settings file can be megabytes: it is read once per change
// of the file, by one request at a time, and only this much is kept.
struct Auszug {
  DateiStempel stempel;
  // When its read began, and whether the file was too fresh to trust the
  // stamp: such an extract serves only the requests that came before its
  // read began, which then need no read of their own.
  std::chrono::steady_clock::time_point gelesenAb;
  bool frisch = false;
  // global.ini's Locations/Configuration, unescaped: only OBS 31 and later
  // read it, all the same way.
  std::string konfiguration;
  // global.ini's General/LastVersion: the OBS that ran last on these settings.
  std::string letzteVersion;
  struct Docks {
    std::vector<std::string> unsere;
    int fremde = 0;
  } docks[2];  // as each ObsLeser reads them
};

std::mutex auszugMu;
std::map<std::string, Auszug> auszuege;

// "31.0.2" from OBS's packed version (major << 24 | minor << 16 | patch,
// written as a decimal number); "" for anything else.
std::string versionAusZahl(std::string_view text) {
  if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return "";
  unsigned long long v = std::stoull(std::string(text));
  if (v > 0xFFFFFFFFull || (v >> 24) == 0) return "";
  return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." + std::to_string(v & 0xFFFF);
}

// The settings file a version reads and how: what a wrong version would get wrong.
std::pair<bool, ObsLeser> leseArt(std::string_view version) { return {hauptVersion(version) >= 31, obsLeserFuer(version)[0]}; }

std::optional<Auszug> auszug(const std::string& datei) {
  auto angekommen = std::chrono::steady_clock::now();
  std::lock_guard lock(auszugMu);
  auto stempel = dateiStempel(datei);
  if (!stempel) return std::nullopt;
  // While set-ups change a large file again and again, the status requests
  // that waited for one read take its result instead of reading in turn; and
  // while work runs the page shows its working notice, not the docks: other
  // requests keep what they know of the file, never waiting behind the
  // work's own file changes (the work itself goes by the file's stamp).
  if (auto it = auszuege.find(datei);
      it != auszuege.end() && (andereArbeitLaeuft() || (it->second.stempel == *stempel &&
                                                  (!it->second.frisch || it->second.gelesenAb >= angekommen))))
    return it->second;
  auto gelesenAb = std::chrono::steady_clock::now();
  auto ini = LeseIni(datei);
  if (!ini) return std::nullopt;
  Auszug a{.stempel = *stempel,
           .gelesenAb = gelesenAb,
           .konfiguration = iniDemaskieren(obsFinde(*ini, ObsLeser::ab29_1, "Locations", "Configuration").wert.value_or("")),
           .letzteVersion = versionAusZahl(obsFinde(*ini, ObsLeser::ab29_1, "General", "LastVersion").wert.value_or(""))};
  for (ObsLeser leser : {ObsLeser::bis29_0, ObsLeser::ab29_1}) {
    auto gelesen = LeseDocks(*ini, leser);
    auto& d = a.docks[static_cast<int>(leser)];
    d.unsere = Unsere(gelesen.liste, gelesen.zustand);
    for (const auto& e : gelesen.liste)
      if (!istUnserDock(e)) ++d.fremde;
  }
  // A file changed within the last seconds may change again within the same
  // tick of its clock, unseen by the stamp: later requests read it again.
  if (auszuege.size() >= 64) auszuege.clear();
  a.frisch = stempel->geaendert >= std::chrono::system_clock::now() - std::chrono::seconds(3);
  auszuege[datei] = a;
  return a;
}

}  // namespace

std::string userIniPfad(const Installation& i) {
  if (i.Art != InstallationsArt::portable) {
    if (auto global = auszug(verbinde({i.Ordner, "global.ini"}))) {
      const std::string& ordner = global->konfiguration;
      if (!ordner.empty() && existiert(ordner)) return verbinde({ordner, "obs-studio", "user.ini"});
    }
  }
  return verbinde({i.Ordner, "user.ini"});
}

namespace {

// Whether the newest log of the settings folder is of a portable run
// ("Portable mode: true", which OBS writes at every start).
bool logPortabel(const std::string& ordner) {
  std::string log = neuesteDatei(verbinde({ordner, "logs"}), ".txt");
  return !log.empty() && kopf(log, 64 * 1024).find(": Portable mode: true") != std::string::npos;
}

}  // namespace

void ergaenzeZiel(Installation& i, const std::string& laufendeExe, bool laeuftPortabel) {
  // The OBS that runs on these settings decides how they are read; else the
  // installation's own program file, else its newest log.
  i.Version = "";
  if (!laufendeExe.empty()) i.Version = exeVersion(laufendeExe);
  if (i.Version.empty()) i.Version = obsVersion(i);
  i.Plugin = PluginVorhanden(i);
  i.Datei.clear();
  i.Grund.clear();
  i.Vorhanden.clear();
  i.FremdDocks = 0;
  std::string global = verbinde({i.Ordner, "global.ini"});
  int haupt = hauptVersion(i.Version);
  std::string user = userIniPfad(i);
  const std::string nochmal =
      zweisprachig(" Starte OBS einmal, schließe es wieder und klicke dann nochmal auf den Knopf unten.",
                   " Start OBS once, close it again and then click the button below again.");
  if (i.Version.empty()) {
    if (existiert(user)) {
      i.Datei = user;
    } else if (existiert(global)) {
      i.Datei = global;
    }
  } else if (haupt < mindestVersion) {
    std::string n = std::to_string(mindestVersion);
    i.Grund = zweisprachig("Dieses OBS ist Version " + i.Version + ". Die Docks brauchen OBS " + n +
                               " oder neuer. Aktualisiere OBS (in OBS: Hilfe, Nach Updates suchen) und starte dieses "
                               "Programm danach nochmal.",
                           "This OBS is version " + i.Version + ". The docks need OBS " + n +
                               " or newer. Update OBS (in OBS: Help, Check for updates) and run this program again.");
  } else if (haupt <= 30) {
    if (existiert(global)) i.Datei = global;
  } else if (existiert(user)) {
    i.Datei = user;
  } else {
    i.Grund = zweisprachig("Dieses OBS wurde seit dem letzten Update noch nicht gestartet.",
                           "This OBS has not been started since its last update.") + nochmal;
  }
  // A folder of OBS's shape is portable only where OBS runs it so: with its
  // marker file, as it runs now (--portable) or as its last start says.
  // Otherwise OBS there reads the installed OBS's settings, never these.
  if (i.Art == InstallationsArt::portable && i.Grund.empty() && !laeuftPortabel &&
      !imPortablenModus(i.Programm, std::nullopt) && !logPortabel(i.Ordner)) {
    i.Grund = zweisprachig("Dieses OBS läuft nicht als portables OBS: Ohne die Datei „portable_mode.txt“ in seinem Ordner "
                           "(oder den Schalter --portable) nimmt es die Einstellungen des installierten OBS. Richte Vantiro "
                           "dort ein oder lege die Datei an und starte dieses OBS einmal.",
                           "This OBS does not run as a portable OBS: without the file “portable_mode.txt” in its folder (or "
                           "the switch --portable) it uses the installed OBS's settings. Set Vantiro up there, or create the "
                           "file and start this OBS once.");
    i.Datei.clear();
  }
  if (i.Datei.empty() && i.Grund.empty())
    i.Grund = zweisprachig("In diesem OBS-Ordner liegt keine Einstellungsdatei.",
                           "There is no settings file in this OBS folder.") + nochmal;
  // OBS notes at every exit which version it ran as. Where that one reads
  // another file, or by other rules, another OBS runs on these settings than
  // the one found here (a second copy, or an update not started yet):
  // nothing is written that it might not read.
  // An OBS that runs on them now decides, whatever ran before.
  if (i.Grund.empty() && !i.Version.empty() && laufendeExe.empty())
    if (auto g = auszug(global); g && !g->letzteVersion.empty() && leseArt(g->letzteVersion) != leseArt(i.Version)) {
      i.Grund = zweisprachig("Auf diesen Einstellungen lief zuletzt OBS " + g->letzteVersion + ", gefunden wurde hier OBS " +
                                 i.Version + ". Starte das OBS, mit dem du streamst, und klicke dann nochmal auf den Knopf "
                                 "unten: Solange es läuft, richtet das Programm Vantiro für genau dieses OBS ein.",
                             "OBS " + g->letzteVersion + " ran last on these settings, but OBS " + i.Version +
                                 " was found here. Start the OBS you stream with and then click the button below again: "
                                 "while it runs, the program sets Vantiro up for exactly that OBS.");
      i.Datei.clear();
    }

  if (!i.Datei.empty()) {
    if (auto a = auszug(i.Datei)) {
      const auto& docks = a->docks[static_cast<int>(obsLeserFuer(i.Version)[0])];
      i.Vorhanden = docks.unsere;
      i.FremdDocks = docks.fremde;
    }
  }
  if (!i.Plugin.empty()) {
    for (const auto& id : LeseKopplung(i))
      if (std::find(i.Vorhanden.begin(), i.Vorhanden.end(), id) == i.Vorhanden.end()) i.Vorhanden.push_back(id);
  }
  bestaetige(i);
}

void bestaetige(Installation& i) {
  i.Bestaetigt.clear();
  i.BestaetigtGrund.clear();
  if (i.Vorhanden.empty()) return;
  LogModule m = NeuesteModule(i.Ordner);
  auto hat = [](const std::vector<std::string>& v, std::string_view n) { return std::find(v.begin(), v.end(), n) != v.end(); };
  if (!i.Plugin.empty()) {
    // Only a start after the plugin was installed tells of it.
    auto installiert = dateiStempel(pluginListe(i));
    if (!installiert || m.seit <= installiert->geaendert) return;
    if (hat(m.geladen, "vantiro")) {
      i.Bestaetigt = "geladen";
      return;
    }
    for (const auto& [name, grund] : m.nichtGeladen)
      if (name == "vantiro") {
        i.Bestaetigt = "nicht-geladen";
        i.BestaetigtGrund = modulGrundText(grund);
        return;
      }
    return;
  }
  // The docks show where OBS's browser module loads.
  if (!m.gelistet || !m.windows) return;
  i.Bestaetigt = hat(m.geladen, "obs-browser") ? "geladen" : "nicht-geladen";
  if (i.Bestaetigt == "nicht-geladen")
    i.BestaetigtGrund = zweisprachig("OBS hat sein Browser-Modul nicht geladen", "OBS did not load its browser module");
}

std::vector<Installation> FindeInstallationen(const std::vector<std::string>& zusatz) {
  std::set<std::string> gelistet;
  std::vector<Installation> liste;
  std::string ordner = standardOrdner();
  bool installiert = existiert(ordner);
  if (installiert) {
    liste.push_back(Installation{.Art = InstallationsArt::normal, .Programm = standardProgramm(), .Ordner = ordner,
                                 .Name = zweisprachig("Installiertes OBS", "Installed OBS")});
    gelistet.insert(klein(ordner));
  }
  // One process snapshot per list: the status asks for it every 1.5 s.
  // An OBS whose program file cannot be read counts as the installed one.
  std::vector<ProzessInfo> laufend = runningObsProcesses();
  std::vector<std::string> kandidaten;
  for (const auto& p : laufend)
    if (!p.pfad.empty()) kandidaten.push_back(p.pfad);
  kandidaten.insert(kandidaten.end(), zusatz.begin(), zusatz.end());
  for (const auto& k : kandidaten) {
    auto p = portableAus(k);
    if (!p || !gelistet.insert(klein(p->Ordner)).second) continue;
    liste.push_back(std::move(*p));
  }

  for (auto& i : liste) i.Laeuft = !ProzesseVon(i, liste, laufend).empty();
  if (installiert) {
    Installation& n = liste.front();
    // Installed elsewhere than the installer noted (or the note is gone):
    // the folder of an installed OBS that runs (not a listed portable one
    // that runs without its portable mode).
    auto portabel = [&](const std::string& programm) {
      return std::any_of(liste.begin() + 1, liste.end(), [&](const Installation& i) { return gleicherOrdner(programm, i.Programm); });
    };
    if (!existiert(verbinde({n.Programm, "bin", "64bit", "obs64.exe"})))
      for (const auto& p : ProzesseVon(n, liste, laufend))
        if (std::string programm = programmOrdnerVon(p.pfad); !programm.empty() && existiert(p.pfad) && !portabel(programm)) {
          n.Programm = programm;
          break;
        }
  }
  for (auto& i : liste) {
    std::string exe;
    bool portabel = false;
    for (const auto& p : ProzesseVon(i, liste, laufend)) {
      if (exe.empty() && !p.pfad.empty()) exe = p.pfad;
      portabel = portabel || (i.Art == InstallationsArt::portable && gleicherOrdner(programmOrdnerVon(p.pfad), i.Programm) &&
                              imPortablenModus(i.Programm, p.argumente));
    }
    ergaenzeZiel(i, exe, portabel);
  }
  return liste;
}

}  // namespace vantiro
