#pragma once
#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "core/fehler.h"
#include "obs/installation.h"

namespace vantiro {

// What the newest log of an OBS tells; streaming and recording only count
// when `sicher`: the log belongs to a run that has not ended.
struct Sendung {
  bool streamt = false;
  bool nimmtAuf = false;
  bool sicher = false;
};

Sendung LeseSendung(const std::string& ordner);
Sendung sendungAusLog(std::string_view log);

// Polls every 500 ms for up to `sekunden`; true once no OBS runs any more
// (after another 1.5 s for OBS to let go of its files).
bool waitForObsExit(int sekunden);

// Asks every OBS to close, then once more with elevated rights; fails when
// OBS still runs after that.
std::expected<void, Fehler> SchliesseOBS();

// The elevated close request and the pause between two looks at the
// processes. Replaceable: the one waits for a person's consent, the other
// makes a stubborn OBS take 35 s.
extern std::function<bool(std::string_view)> schliesseErhoeht;
extern std::function<void(std::chrono::milliseconds)> obsPause;

// Starts the installation's obs64.exe in its bin\64bit folder ("--portable"
// for a portable OBS), falling back to an elevated start.
std::expected<void, Fehler> StarteOBS(const Installation& i);

// The system's folder dialog; "" when the user cancelled. Replaceable, since
// it waits for a person.
extern std::function<std::expected<std::string, Fehler>(const std::string&)> ordnerDialog;

}  // namespace vantiro
