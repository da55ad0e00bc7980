#pragma once
// The plugin's signed release record, whether it fits an OBS, and its package.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantiro {

struct PluginStand {
  std::string version;
  std::string datei;   // the package's file name on the service
  std::string sha256;  // of the package, hexadecimal
  std::string obsMin;
  std::string obsMax;  // compared on as many parts as it has; "" for no upper bound
};

// The record inside a signed envelope, when it is complete and its file name
// is a plain name ending in ".zip".
std::optional<PluginStand> pruefePluginStand(std::string_view umschlag);

// Whether the release supports an OBS of this version.
bool pluginPasst(const std::optional<PluginStand>& stand, std::string_view obsVersion);

// "" when the bytes have the release's checksum, else "pruefsumme".
std::string pruefePluginZip(std::string_view bytes, const PluginStand& stand);

// A downloaded package. `fehler` is "" or an internal reason ("download",
// "pruefsumme"; "stockt" when the download stalled, "abgebrochen" when the
// user cancelled it); with "pruefsumme" the bytes are there but must not be used.
struct PluginPaket {
  std::string bytes;
  std::string fehler;
};

// Replaceable: the current release record from the service (none when there
// is none or it does not check out), and the download of its package.
extern std::function<std::optional<PluginStand>()> fetchPluginRelease;
extern std::function<PluginPaket(const PluginStand&)> downloadPlugin;

}  // namespace vantiro
