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
  std::string bytes;
};

// Why the package's plugin cannot load into this OBS (built for another
// machine: an x64 DLL in an ARM64 OBS), as the result's note; "" when it can
// or either machine is not known.
std::string maschinenGrund(const PluginPaketBereit& paket, const Installation& i);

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
