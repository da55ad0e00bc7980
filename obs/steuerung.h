#pragma once
#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fehler.h"
#include "obs/installation.h"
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
  bool sicher = false;

  bool live() const { return streamt || nimmtAuf || puffert || kamera || !ausgaben.empty(); }
};

// The logs of the settings folder that the running OBS processes of the
// installation may be writing: every log changed since the oldest of them
// started, at most the last ten (OBS keeps ten); only the newest when their
// start is not known.
Sendung LeseSendung(const std::string& ordner, const std::vector<ProzessInfo>& prozesse);
Sendung sendungAusLog(std::string_view log);

// Replaceable: the running obs64.exe processes.
extern std::function<std::vector<ProzessInfo>()> laufendeObs;

// The folder an obs64.exe belongs to: the one holding bin/64bit; "" when the
// program file lies elsewhere.
std::string programmOrdnerVon(const std::string& exe);
// The same folder (letter case aside); never for an empty path.
bool gleicherOrdner(const std::string& a, const std::string& b);

// The running OBS processes of an installation: those whose program file
// lies in its program folder; for the installed OBS also every other one
// that does not run as a listed portable OBS in portable mode (otherwise OBS
// uses the installed OBS's settings wherever it lies), and any whose program
// file cannot be read.
std::vector<ProzessInfo> ProzesseVon(const Installation& i, const std::vector<Installation>& liste,
                                     const std::vector<ProzessInfo>& laufend);

// Polls every 500 ms for up to `sekunden`; true once none of these processes
// runs any more (after another 1.5 s for OBS to let go of its files). The
// seconds waited, counted on from `bisher`, are the running work's progress.
bool waitForObsExit(const std::vector<ProzessInfo>& prozesse, int sekunden, int bisher = 0);

enum class Schliessen : unsigned char { zu, sendung };

// Asks these OBS processes to close, as their close button would, and waits;
// those that run elevated, and those still running after 15 s, are asked
// once more with elevated rights. Right before that request `sendungJetzt`
// looks at the logs again: an output started meanwhile ends it with
// `sendung`, nothing asked. Fails when OBS still runs after all.
std::expected<Schliessen, Fehler> SchliesseOBS(const std::vector<ProzessInfo>& prozesse,
                                               const std::function<bool()>& sendungJetzt);

// The elevated close request and the pause between two looks at the
// processes. Replaceable: the one waits for a person's consent, the other
// makes a stubborn OBS take 35 s.
extern std::function<std::expected<void, std::string>(const std::vector<ProzessInfo>&)> schliesseErhoeht;
extern std::function<void(std::chrono::milliseconds)> obsPause;

// Starts the installation's obs64.exe in its bin\64bit folder ("--portable"
// for a portable OBS), falling back to an elevated start.
std::expected<void, Fehler> StarteOBS(const Installation& i);

// The system's folder dialog; "" when the user cancelled. Replaceable, since
// it waits for a person.
extern std::function<std::expected<std::string, Fehler>(const std::string&)> ordnerDialog;

}  // namespace vantiro
