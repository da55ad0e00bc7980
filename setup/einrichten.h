#pragma once
// Set-up and removal of the service's docks in one OBS, by either way.
#include <expected>
#include <string>
#include <vector>

#include "core/fehler.h"
#include "core/typen.h"
#include "obs/installation.h"
#include "plugin/release.h"
#include "settings/ergebnis.h"

namespace vantiro {

// A fitting plugin release and its downloaded, checked package.
struct PluginPaketBereit {
  PluginStand stand;
  std::string bytes;  // none where the installed plugin stays (see pluginBleibt)
};

// Whether the plugin this program installed stays as it is instead of this
// release: "neuer" where it is newer (an older plugin is never installed by
// itself: a replayed record must not bring one back), "gleich" where it is
// this version and every file is as written; "" where the release goes in.
std::string pluginBleibt(const std::string& version, const Installation& i);

// Why the package's plugin cannot load into this OBS (built for another
// machine: an x64 DLL in an ARM64 OBS), as the result's note; "" when it can
// or either machine is not known.
std::string maschinenGrund(const PluginPaketBereit& paket, const Installation& i);

// Why OBS would not load the package's plugin, as the result's note: built
// for another machine; a DLL made for Qt5, which OBS 28 and later do not
// load; switched off in OBS's plugin manager (32 and later), where a new
// installation does not switch it on again; or an OBS of the installation
// that runs with only its own modules (safe mode, or
// --only-bundled-plugins, 30 and later). "" when it would load, as far as
// can be told. `laufend`: the installation's running OBS processes.
std::string ladeGrund(const PluginPaketBereit& paket, const Installation& i, const std::vector<ProzessInfo>& laufend);

// Prefers the plugin way when a package is given and fits this OBS, and falls
// back to writing custom browser docks when the plugin cannot be installed.
std::expected<Ergebnis, Fehler> Einrichten(const std::string& kanal, const std::vector<DockWunsch>& wuensche,
                                           const PluginPaketBereit* paket, const Installation& i);

// What of the set-up or the removal can be checked before OBS is closed: the
// wished docks and the settings change that way plans, read and checked as
// the target's OBS reads the file. Nothing is written; OBS may still run.
std::expected<void, Fehler> PruefeEinrichten(const std::vector<DockWunsch>& wuensche, const PluginPaketBereit* paket,
                                             const Installation& i);
std::expected<void, Fehler> PruefeEntfernen(const Installation& i);

// Takes out the plugin with its pairing files and the program's own docks.
std::expected<Ergebnis, Fehler> Entfernen(const Installation& i);

}  // namespace vantiro
