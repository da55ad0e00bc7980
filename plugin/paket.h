#pragma once
// Installing the plugin from its checked package, and removing it again.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fehler.h"
#include "obs/installation.h"

struct zip;

namespace vantiro {

inline constexpr std::uint64_t maxPaketInhalt = 100 * 1024 * 1024;

// One planned extraction: the archive member `f` goes to the full path `ziel`.
struct zipDatei {
  std::string ziel;
  std::uint64_t f = 0;
};

// The open archive and where each of its members goes, in the order of the
// archive's central directory. The archive reads from the caller's bytes,
// which must outlive the plan.
struct ZipPlan {
  std::shared_ptr<zip> archiv;
  std::vector<zipDatei> dateien;
};

// Checks every member of the package and plans its target; touches no file.
// Errors are internal reasons: "zip", "zip-pfad", "zip-groesse", "zip-ohne-dll",
// "zip-name" (a name part over 200 bytes, whose backup would pass the file
// systems' limit).
std::expected<ZipPlan, Fehler> plane(std::string_view bytes, const Installation& i);

// What an installation or removal did: the backup folder of the removed files
// ("" when nothing was removed), and the error that ended it. Both can be set:
// files may have been backed up before the step that failed.
struct PluginLauf {
  std::string sicherung;
  std::optional<Fehler> fehler;
  // Where the run took away an installation that was cut off (the program
  // was killed): the backup folder of the plugin that one had replaced.
  std::string altesPlugin;
};

// The machine a Windows program file is built for, from its PE header
// (0x8664 x64, 0xAA64 ARM64, 0x014C x86); nothing for bytes of no such file.
// A plugin DLL loads only into an OBS built for its machine.
std::optional<std::uint16_t> peMaschine(std::string_view bytes);
// "x64", "ARM64", "x86", else the number in hex.
std::string maschinenName(std::uint16_t maschine);
// The names of the DLLs a Windows program file imports, from its import
// table; none for bytes of no such file.
std::vector<std::string> peImporte(std::string_view bytes);
// The package's vantiro.dll.
std::optional<std::string> paketDll(std::string_view bytes);
// That of the package's vantiro.dll, and of the installation's obs64.exe.
std::optional<std::uint16_t> paketMaschine(std::string_view bytes);
std::optional<std::uint16_t> obsMaschine(const Installation& i);

// The first planned target that is a file this program did not install
// (another plugin's, not in the installed list); "" where there is none.
std::string fremdeZielDatei(const ZipPlan& plan, const Installation& i);

// Refuses ("fremde-datei", the path as reason) a package file that would land
// on a file this program did not install. Else removes the plugin that is
// there (with a backup), then writes the package's
// files and the file list. A failure while writing deletes what this run
// wrote: no half plugin stays, and the old one is in the backup folder.
PluginLauf InstallierePlugin(std::string_view bytes, const std::string& version, const Installation& i);

// Called before each file of an installation with the number written so
// far; empty in the program. Tests stop an installation there as a crash would.
extern std::function<void(size_t)> nachPluginDatei;

// Copies every file the program installed (and with `includePairing` the
// plugin's pairing files) into a new backup folder, then deletes them.
PluginLauf EntfernePlugin(bool includePairing, const Installation& i);

// Removes the plugin folders that are empty.
void raeumeLeereOrdner(const Installation& i);

}  // namespace vantiro
