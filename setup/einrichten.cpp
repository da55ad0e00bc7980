#include "setup/einrichten.h"

#include <rapidjson/document.h>

#include <algorithm>

#include "core/text.h"
#include "obs/sendung.h"
#include "platform/datei.h"
#include "service/signiert.h"
#include "platform/pfad.h"

#include "core/sprache.h"
#include "plugin/kopplung.h"
#include "plugin/orte.h"
#include "plugin/paket.h"
#include "settings/ini.h"
#include "settings/sicherung.h"
#include "settings/transaktion.h"

namespace vantiro {

namespace {

// The keep-foreign change: every entry that is not the program's own, in order.
DockListe nurFremde(const DockListe& liste, DockZustand) {
  DockListe fremde;
  for (const auto& e : liste)
    if (!istUnserDock(e)) fremde.push_back(e);
  return fremde;
}

// Counts the foreign docks of the settings file and takes the program's own
// out when there are any; with `nurPlanen` only plans and checks that change.
// No settings file to read is no failure here unless `lesbarPflicht`.
std::expected<void, Fehler> eigeneDocksRaus(const Installation& i, Ergebnis& e, bool lesbarPflicht, bool nurPlanen = false) {
  auto ini = LeseIni(i.Datei);
  if (!ini) {
    if (!lesbarPflicht) return {};
    return fehler(zweisprachig("Die Einstellungsdatei von OBS ließ sich nicht lesen (" + i.Datei + "). Es wurde nichts geändert.",
                               "The OBS settings file could not be read (" + i.Datei + "). Nothing was changed."));
  }
  auto gelesen = LeseDocks(*ini, obsLeserFuer(i.Version)[0]);
  bool eigene = false;
  e.FremdDocks = 0;
  for (const auto& eintrag : gelesen.liste) {
    if (istUnserDock(eintrag)) {
      eigene = true;
    } else {
      ++e.FremdDocks;
    }
  }
  if (!eigene) return {};
  if (nurPlanen) {
    if (auto p = planeDocks(nurFremde, i); !p) return std::unexpected(p.error());
    return {};
  }
  auto r = schreibeDocks(nurFremde, i);
  if (!r) return std::unexpected(r.error());
  e.Sicherung = r->Sicherung;  // the backup file of the settings as they were
  return {};
}

bool pluginWeg(const PluginPaketBereit* paket, const Installation& i) {
  return paket && pluginPasst(paket->stand, i.Version) && maschinenGrund(*paket, i).empty();
}

}  // namespace

std::string pluginBleibt(const std::string& version, const Installation& i) {
  auto liste = LesePluginDateien(i);
  if (i.Plugin.empty() || !liste || liste->unfertig) return "";
  // One this OBS could not load (it was built for another machine) stays in
  // no case: the release takes its normal way.
  if (auto dll = leseDatei(verbinde({pluginZiele(i).binaer, "vantiro.dll"}))) {
    auto installiert = peMaschine(*dll), obs = obsMaschine(i);
    if (installiert && obs && *installiert != *obs) return "";
  }
  if (versionKleiner(version, i.Plugin)) return "neuer";
  if (!versionKleiner(i.Plugin, version) && PluginIntakt(i)) return "gleich";
  return "";
}

std::string maschinenGrund(const PluginPaketBereit& paket, const Installation& i) {
  auto dll = paketMaschine(paket.bytes), obs = obsMaschine(i);
  if (!dll || !obs || *dll == *obs) return "";
  return zweisprachig("Dieses OBS ist für " + maschinenName(*obs) + " gebaut, das Plugin gibt es aber nur für " +
                          maschinenName(*dll) + ". Deshalb sind die Docks als Browser-Docks eingerichtet.",
                      "This OBS is built for " + maschinenName(*obs) + ", but the plugin is only available for " +
                          maschinenName(*dll) + ". So the docks were set up as browser docks instead.");
}

namespace {

bool vantiroAus(const std::string& datei);

// OBS 32's plugin manager keeps its switches in the settings folder; an entry
// lacking one of its members is skipped, and a file that does not read as a
// list is replaced by OBS: both switch nothing off.
bool imPluginManagerAus(const Installation& i) {
  if (hauptVersion(i.Version) < 32) return false;
  // Beside the settings, unless global.ini's [Locations] PluginManagerSettings
  // moves it: every place OBS may read counts.
  std::vector<std::string> dateien{verbinde({i.Ordner, "plugin_manager", "modules.json"})};
  if (auto global = leseDatei(verbinde({i.Ordner, "global.ini"})))
    for (const auto& ort : iniWerte(*global, "Locations", "PluginManagerSettings"))
      if (!ort.empty()) dateien.push_back(verbinde({iniDemaskieren(ort), "obs-studio", "plugin_manager", "modules.json"}));
  return std::any_of(dateien.begin(), dateien.end(), [](const std::string& datei) { return vantiroAus(datei); });
}

bool vantiroAus(const std::string& datei) {
  auto text = leseDatei(datei);
  if (!text) return false;
  rapidjson::Document d;
  d.Parse(text->data(), text->size());
  if (d.HasParseError() || !d.IsArray()) return false;
  for (const auto& m : d.GetArray()) {
    if (!m.IsObject()) continue;
    bool ganz = true;
    for (const char* name : {"display_name", "module_name", "id", "version", "enabled", "sources", "outputs", "encoders", "services"})
      ganz = ganz && m.HasMember(name);
    if (!ganz || !m["module_name"].IsString() || !m["enabled"].IsBool()) continue;
    if (std::string_view(m["module_name"].GetString(), m["module_name"].GetStringLength()) == "vantiro" && !m["enabled"].GetBool())
      return true;
  }
  return false;
}

}  // namespace

std::string ladeGrund(const PluginPaketBereit& paket, const Installation& i, const std::vector<ProzessInfo>& laufend) {
  if (std::string m = maschinenGrund(paket, i); !m.empty()) return m;
  const std::string danach = zweisprachig(" Deshalb sind die Docks als Browser-Docks eingerichtet.",
                                          " So the docks were set up as browser docks instead.");
  // No file of another plugin is ever replaced: one that a package file
  // would land on and that this program did not install keeps the plugin
  // out. A name that could not be backed up keeps it out too.
  if (auto plan = plane(paket.bytes, i)) {
    if (std::string fremd = fremdeZielDatei(*plan, i); !fremd.empty())
      return zweisprachig("Im Plugin-Ordner von OBS liegt schon eine Datei, die das Vantiro-Plugin mitbringt und die "
                          "nicht von diesem Programm stammt (" + fremd + "); sie gehört wohl zu einem anderen Plugin "
                          "und bleibt, wie sie ist.",
                          "OBS's plugin folder already holds a file that the Vantiro plugin brings and that this "
                          "program did not put there (" + fremd + "); it likely belongs to another plugin and stays "
                          "as it is.") + danach;
  } else if (plan.error().text == "zip-name") {
    return zweisprachig("Das Plugin-Paket enthält einen Dateinamen über 200 Bytes, der sich nicht sicher einspielen "
                        "und wieder entfernen ließe.",
                        "The plugin package holds a file name over 200 bytes, which could not be installed and removed "
                        "safely.") + danach;
  }
  int haupt = hauptVersion(i.Version);
  if (auto dll = paketDll(paket.bytes); dll && haupt >= 28) {
    auto importe = peImporte(*dll);
    if (std::any_of(importe.begin(), importe.end(), [](const std::string& n) { return klein(n).starts_with("qt5"); }))
      return zweisprachig("Das Plugin ist für eine ältere OBS-Fassung gebaut (Qt 5), die dieses OBS nicht lädt.",
                          "The plugin is built for an older OBS (Qt 5), which this OBS does not load.") + danach;
  }
  if (imPluginManagerAus(i))
    return zweisprachig("Im Plugin-Manager von OBS ist das Vantiro-Plugin ausgeschaltet.",
                        "In OBS's plugin manager the Vantiro plugin is switched off.") + danach;
  // Where OBS's start after the plugin's installation could not load it, the
  // same files would not load either. A start in safe mode passes (it is
  // read from the running OBS), and so does one too old for the plugin
  // (the release's obsMin decides).
  auto installiert = dateiStempel(pluginListe(i));
  auto module = NeuesteModule(i.Ordner);
  if (installiert && module.seit > installiert->geaendert)
    for (const auto& [name, grund] : module.nichtGeladen)
      if (name == "vantiro" && grund == ModulGrund::ladeFehler)
        return zweisprachig("Beim letzten Start hat OBS das Vantiro-Plugin nicht geladen (" + modulGrundText(grund) + ").",
                            "At its last start OBS did not load the Vantiro plugin (" + modulGrundText(grund) + ").") +
               danach;
  if (haupt >= 30 || i.Version.empty())
    for (const auto& p : laufend)
      if (p.argumente && std::any_of(p.argumente->begin(), p.argumente->end(), [](const std::string& a) {
            return a == "--safe-mode" || a == "--only-bundled-plugins";
          }))
        return zweisprachig("OBS läuft gerade im abgesicherten Modus und lädt nur seine eigenen Plugins.",
                            "OBS is running in safe mode and loads only its own plugins.") + danach;
  return "";
}

namespace {

// What to do after a plugin's files could not be taken away: a full disk, a
// cloud folder or a guarded folder (a portable OBS on the Desktop) say so;
// otherwise a file is most likely still held by an OBS that has not quite
// ended (Windows refuses to delete a loaded DLL with "access denied").
std::string wasTun(const Fehler& f, const Installation& i) {
  if (std::string ursache = schreibUrsache(f, i.Programm); !ursache.empty()) return ursache;
  return zweisprachig("Schließe OBS ganz und versuche es nochmal.", "Close OBS completely and try again.");
}

}  // namespace

std::expected<Ergebnis, Fehler> Einrichten(const std::string& kanal, const std::vector<DockWunsch>& wuensche,
                                           const PluginPaketBereit* paket, const Installation& i) {
  if (auto r = pruefeWunsch(wuensche); !r) return std::unexpected(r.error());
  if (auto r = pruefeZiel(i); !r) return std::unexpected(r.error());

  std::string altesPlugin;  // set where this run takes a cut-off installation away
  if (pluginWeg(paket, i)) {
    // The installed plugin stays where it is newer or this version intact:
    // only the pairing file is written.
    bool bleibt = paket->bytes.empty();
    PluginLauf lauf = bleibt ? PluginLauf{} : InstallierePlugin(paket->bytes, paket->stand.version, i);
    altesPlugin = lauf.altesPlugin;
    std::expected<void, Fehler> kopplung;
    if (!lauf.fehler) kopplung = SchreibeKopplung(kanal, wuensche, i);
    if (!lauf.fehler && kopplung) {
      Ergebnis e;
      e.Weg = "plugin";
      e.Datei = kopplungsDatei(i);
      e.Sicherung = sicherungsOrdner();
      e.Plugin = bleibt ? i.Plugin : paket->stand.version;
      e.AltesPlugin = altesPlugin;
      for (const auto& w : wuensche) e.Docks.push_back(w.titel);
      if (auto r = eigeneDocksRaus(i, e, false); !r) return std::unexpected(r.error());
      return e;
    }
    // The plugin did not take: take out what it left, its pairing file too,
    // and write docks instead.
    if (auto rest = EntfernePlugin(true, i); altesPlugin.empty()) altesPlugin = rest.altesPlugin;
  }

  // Docks and a plugin never serve the same OBS: the plugin goes with its
  // pairing files, which would still name the old channel and docks.
  auto lauf = EntfernePlugin(true, i);
  if (lauf.fehler)
    return fehler(zweisprachig("Das früher eingespielte Plugin ließ sich nicht entfernen. Es wurde nichts weiter geändert. ",
                               "The previously installed plugin could not be removed. Nothing else was changed. ") +
                      wasTun(*lauf.fehler, i),
                  alsGrund(*lauf.fehler));
  auto e = schreibeDocks([&](const DockListe& liste, DockZustand zustand) { return Eintragen(liste, zustand, wuensche); }, i);
  if (!e) return e;
  e->Weg = "docks";
  e->AltesPlugin = altesPlugin.empty() ? lauf.altesPlugin : altesPlugin;
  return e;
}

std::expected<void, Fehler> PruefeEinrichten(const std::vector<DockWunsch>& wuensche, const PluginPaketBereit* paket,
                                             const Installation& i) {
  if (auto r = pruefeWunsch(wuensche); !r) return std::unexpected(r.error());
  if (auto r = pruefeDatei(i); !r) return std::unexpected(r.error());
  if (pluginWeg(paket, i)) {
    Ergebnis e;
    return eigeneDocksRaus(i, e, false, true);
  }
  auto p = planeDocks([&](const DockListe& liste, DockZustand zustand) { return Eintragen(liste, zustand, wuensche); }, i);
  if (!p) return std::unexpected(p.error());
  return {};
}

std::expected<void, Fehler> PruefeEntfernen(const Installation& i) {
  if (auto r = pruefeDatei(i); !r) return std::unexpected(r.error());
  Ergebnis e;
  return eigeneDocksRaus(i, e, true, true);
}

std::expected<Ergebnis, Fehler> Entfernen(const Installation& i) {
  if (auto r = pruefeZiel(i); !r) return std::unexpected(r.error());
  auto lauf = EntfernePlugin(true, i);
  if (lauf.fehler)
    return fehler(zweisprachig("Das Plugin ließ sich nicht entfernen. ", "The plugin could not be removed. ") +
                      wasTun(*lauf.fehler, i),
                  alsGrund(*lauf.fehler));
  Ergebnis e;
  e.Weg = "entfernt";
  e.AltesPlugin = lauf.altesPlugin;
  e.Datei = i.Datei;
  e.Sicherung = sicherungsOrdner();
  if (auto r = eigeneDocksRaus(i, e, true); !r) return std::unexpected(r.error());
  // Vantiro is gone from this OBS: the backup of its settings as they were
  // before is now thinned out like the others.
  GibErsteSicherungFrei(i.Datei);
  return e;
}

}  // namespace vantiro
