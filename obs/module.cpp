#include "obs/module.h"

#include <algorithm>
#include <string>

#include "core/text.h"
#include "obs/installation.h"

namespace vantiro {

namespace {

struct Modul {
  std::string_view name;  // the file's name without ".dll"
  int seit = 0;  // the first major version of OBS for Windows that ships it
};

// The modules OBS ships for Windows (x64; ARM64 ships fewer), from each
// release's plugins/CMakeLists.txt and UI/frontend-plugins/CMakeLists.txt
// (tags 29.0.2 and 30.2.3 read in full; 28, 29.1, 31 and 32 from the changes
// between them). Not here, though OBS ships them: aja and decklink with their
// output panels, whose outputs start without a line of OBS's (decklink writes
// none at all, and its panel can start it as OBS loads). aja is listed only
// where its devices are; decklink always, which the reading of the log
// allows for where decklink says its drivers are missing. Modules whose start
// fails (obs-nvenc without the hardware) are missing from the list, and an
// update leaves the files of
// modules OBS no longer ships (enc-amf, win-mf), which still load: a module
// of an earlier version counts as OBS's own as well.
constexpr Modul obsModule[] = {
    {"coreaudio-encoder", 28},
    {"decklink-captions", 28},
    {"enc-amf", 28},  // up to 29.0
    {"frontend-tools", 28},
    {"image-source", 28},
    {"obs-browser", 28},
    {"obs-ffmpeg", 28},
    {"obs-filters", 28},
    {"obs-outputs", 28},
    {"obs-qsv11", 28},
    {"obs-text", 28},
    {"obs-transitions", 28},
    {"obs-vst", 28},
    {"obs-websocket", 28},
    {"obs-x264", 28},
    {"rtmp-services", 28},
    {"text-freetype2", 28},
    {"vlc-video", 28},
    {"win-capture", 28},
    {"win-dshow", 28},
    {"win-mf", 28},  // an empty module, up to 29
    {"win-wasapi", 28},
    {"obs-webrtc", 30},  // WHIP output
    {"nv-filters", 31},  // split out of obs-filters
    {"obs-nvenc", 31},   // split out of obs-ffmpeg
    // OBS for Linux (Debian's build) in their place, where this program runs
    // beside it: the same modules as ".so", and these.
    {"linux-alsa", 28},
    {"linux-capture", 28},
    {"linux-jack", 28},
    {"linux-pipewire", 28},
    {"linux-pulseaudio", 28},
    {"linux-v4l2", 28},
};

// Plugins of others whose outputs the log tells: they run none, or only
// outputs of OBS's output modules under names of their own, whose start and
// stop lines the log has (read in each plugin's source). Not here, since the
// log cannot tell all they run: vertical-canvas and source-record (a replay
// buffer logs no start), obs-multi-rtmp (every target has the same name),
// and those with an output kind of their own (distroav, obs-ndi,
// obs-teleport, win-spout, obs-gstreamer, obs-virtualoutput).
constexpr std::string_view bekannteModule[] = {
    "vantiro",                  // this program's plugin: docks only
    "advanced-scene-switcher",  // starts OBS's own outputs, which OBS marks
    "aitum-multistream",        // rtmp_output/whip_output as "aitum_multi_output_<name>"
    "downstream-keyer",
    "dir-watch-media",
    "move-transition",
    "obs-backgroundremoval",
    "obs-composite-blur",
    "obs-localvocal",
    "obs-shaderfilter",
    "source-clone",
    "streamfx",
    "tuna",
};

}  // namespace

bool ausgabenImLog(std::string_view moduldatei, std::string_view version) {
  std::string name = klein(moduldatei);
  for (std::string_view endung : {".dll", ".so"})
    if (name.ends_with(endung)) name.resize(name.size() - endung.size());
  if (std::find(std::begin(bekannteModule), std::end(bekannteModule), name) != std::end(bekannteModule)) return true;
  int haupt = hauptVersion(version);
  return std::any_of(std::begin(obsModule), std::end(obsModule),
                     [&](const Modul& m) { return m.name == name && (haupt == 0 || m.seit <= haupt); });
}

}  // namespace vantiro
