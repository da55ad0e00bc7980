#pragma once
// What runs in an OBS, as its logs and its profile tell: its outputs, the
// modules it loaded, and a stream delay that counts down without a line.
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/prozesse.h"

namespace vantiro {

// What the logs of an installation tell of its outputs. `sicher`: every
// running OBS of the installation has a log of a run that has not ended, and
// no log lists a module whose outputs the log may not show, so that the
// outputs can be trusted to be all there are. An output found in such a log
// counts also when `sicher` is not reached.
struct Sendung {
  bool streamt = false;
  bool nimmtAuf = false;
  bool puffert = false;  // the replay buffer holds footage not yet saved
  bool kamera = false;   // the virtual camera feeds another program
  // Outputs running by the lines of OBS's output modules, by their names:
  // also those of plugins (a vertical canvas, a second stream), which OBS's
  // markers above never show and its exit question never asks about.
  std::vector<std::string> ausgaben;
  std::vector<std::string> fremdeModule;  // listed modules whose outputs the log may not show
  bool verzoegert = false;  // the profile streams with a delay, whose countdown no line shows
  bool sicher = false;

  bool live() const { return streamt || nimmtAuf || puffert || kamera || !ausgaben.empty(); }
};

// The logs of the settings folder that the running OBS processes of the
// installation may be writing: every log changed since the oldest of them
// started, at most the last ten (OBS keeps ten); only the newest when their
// start is not known.
Sendung LeseSendung(const std::string& ordner, const std::vector<ProzessInfo>& prozesse);
Sendung sendungAusLog(std::string_view log);

// What an output of the log is, by its name: OBS's own outputs as "stream",
// "aufnahme", "wiederholungspuffer" or "virtuelle-kamera" (the front end's
// names in both output modes), AJA's and Decklink's as "aja" and "decklink";
// any other (a plugin's) by its name.
std::string ausgabeArt(const std::string& name);

// The modules a log of OBS tells of: those it lists as loaded (by their
// file's name without its ending, lower case, "obs-browser"), and those it
// did not load, with why.
enum class ModulGrund : unsigned char {
  ausgeschaltet,  // switched off in OBS's plugin manager
  abgesichert,    // safe mode or --only-bundled-plugins: only OBS's own modules
  zuNeu,          // built against a newer libobs than this OBS
  ladeFehler,     // the system did not load it, or it did not start
};
struct LogModule {
  bool gelistet = false;  // the log has the list of loaded modules
  // The list is of OBS for Windows (".dll"): Linux builds such as Debian's
  // come without the browser module and keep the docks' key all the same.
  bool windows = false;
  std::vector<std::string> geladen;
  std::vector<std::pair<std::string, ModulGrund>> nichtGeladen;
  std::chrono::system_clock::time_point seit;  // the log's last change (NeuesteModule)
  bool operator==(const LogModule&) const = default;
};
LogModule moduleAusLog(std::string_view log);
// Those of the settings folder's newest log; nothing where there is none.
// Read once per version of the log.
LogModule NeuesteModule(const std::string& ordner);
// Why a module did not load, in words for the page: "switched off in OBS's plugin manager".
std::string modulGrundText(ModulGrund g);

// Whether a profile that the settings folder's OBS may use ([Basic]
// ProfileDir in global.ini or user.ini, "Untitled" where neither names one)
// streams with a delay: its basic.ini's [Output] DelayEnable. Where OBS would
// pick one of several entries, every one counts.
bool streamVerzoegert(const std::string& ordner);

// Every value of the key in the sections of that name of an INI text, letter
// case aside.
std::vector<std::string> iniWerte(std::string_view text, std::string_view abschnitt, std::string_view schluessel);

}  // namespace vantiro
