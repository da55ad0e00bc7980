#pragma once
#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fehler.h"
#include "obs/installation.h"
#include "obs/sendung.h"
#include "platform/prozess.h"
#include "platform/prozesse.h"

namespace vantiro {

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

// The settings folder whose logs the installation's process writes: the
// installed OBS's for a portable OBS's process that runs without its portable
// mode, else the installation's own.
std::string logOrdnerVon(const Installation& i, const ProzessInfo& p, const std::vector<Installation>& liste);

// Polls every 500 ms for up to `sekunden`; true once none of these processes
// runs any more (after another 1.5 s for OBS to let go of its files). The
// seconds waited, counted on from `bisher`, are the running work's progress.
bool waitForObsExit(const std::vector<ProzessInfo>& prozesse, int sekunden, int bisher = 0);

enum class Schliessen : unsigned char { zu, sendung };

// Running OBS processes to close, with the settings folder whose logs tell
// whether they run an output.
struct ZuSchliessen {
  std::string ordner;
  std::vector<ProzessInfo> prozesse;
};

// Asks these OBS processes to close, as their close button would, and waits
// up to 15 s. Those that run with more rights than this program are asked by
// an elevated helper instead (obsSchliessenHelfer), which the user consents
// to; right before the prompt, and again in the helper after the consent, the
// logs are read: an output started meanwhile ends it with `sendung`, nothing
// closed. Fails when OBS still runs after all: it may be showing a question
// that only the user can answer; the message names the button that starts
// the work `v` again.
enum class Vorhaben : unsigned char { einrichten, entfernen };
std::expected<Schliessen, Fehler> SchliesseOBS(const std::vector<ZuSchliessen>& ziele, Vorhaben v);

// An OBS of another Windows account reads that account's settings: it is
// never closed, nor are settings written for it. Refuses such processes, and
// those whose account the system does not tell, with what the user can do.
std::expected<void, Fehler> NurEigeneProzesse(const std::vector<ProzessInfo>& prozesse, Vorhaben v);

// The elevated helper: this program started with obsSchliessenSchalter and
// the arguments SchliesseOBS gives it (the time it is good until, then each
// settings folder with its processes). After the consent it reads the logs
// and, when no output runs, asks those processes to close as the close
// button would: their main window titled "OBS …" (every visible top-level
// window only where there is none). Its exit codes below.
inline constexpr std::string_view obsSchliessenSchalter = "--obs-schliessen";
// helferVerweigert: the system refused the request even to the helper.
inline constexpr int helferGefragt = 0, helferFalsch = 2, helferSendung = 3, helferZuSpaet = 4, helferVerweigert = 5;
int obsSchliessenHelfer(const std::vector<std::string>& argumente);

// The elevated request (the helper's arguments, its exit code), the close
// request to OBS's windows (those the system refused) and the pause between
// two looks at the processes. Replaceable: the first waits for a person's
// consent, the second meets the system's refusals only on a real PC, the
// last makes a stubborn OBS take 15 s.
extern std::function<std::expected<int, ErhoehtFehler>(const std::vector<std::string>&)> schliesseErhoeht;
extern std::function<std::vector<ProzessInfo>(const std::vector<ProzessInfo>&)> obsBitteSchliessen;
extern std::function<void(std::chrono::milliseconds)> obsPause;

// Starts the installation's obs64.exe in its bin\64bit folder ("--portable"
// for a portable OBS), falling back to an elevated start.
// With `wie`, the OBS process that work closed: its program file and its
// arguments, less those that start an output at once (--startstreaming,
// --startrecording, --startreplaybuffer, --startvirtualcam).
std::expected<void, Fehler> StarteOBS(const Installation& i, const ProzessInfo* wie = nullptr);

// The system's folder dialog; "" when the user cancelled. Replaceable, since
// it waits for a person.
extern std::function<std::expected<std::string, Fehler>(const std::string&)> ordnerDialog;

}  // namespace vantiro
