#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantiro {

// A child process. Values for scripts travel only in `umgebung` (added to the
// program's own environment), never spliced into a command text; other
// children get them as separate plain arguments.
struct Kind {
  std::string programm;                 // a full path, or the bare name of a system tool (Windows:
                                        // from the system folder; elsewhere looked up on PATH)
  std::vector<std::string> argumente;
  std::vector<std::pair<std::string, std::string>> umgebung;
  std::string arbeitsOrdner;            // empty: the program's own
  bool versteckt = true;                // CREATE_NO_WINDOW and SW_HIDE on Windows
  // The user's own program (OBS): on Windows outside any job this program
  // runs in (a launcher's), where that job allows it, so that it does not end
  // with that job; and where this program has more rights than the desktop's
  // shell (it was started elevated), started by the shell with the user's
  // ordinary rights, as a double click would (`umgebung` is not passed then).
  bool nutzerProgramm = false;
};

// Whether this program runs with more rights than the desktop's shell (on
// Windows: elevated, while Explorer runs with the user's ordinary rights).
// False elsewhere. A slot: tests take the shell's way where everything runs
// with the same rights.
extern std::function<bool()> mehrRechteAlsDieShell;

struct KindErgebnis {
  int code = 0;
  std::string ausgabe;  // standard output; standard error is dropped
};

// Settings of the program's own process, made first thing at start: Windows
// shows no system dialog for a drive without a medium, and libraries loaded
// later come from the system folder only, never from the program's folder.
void schuetzeProzess();

// Hands the memory that freed allocations left in the heap back to the system,
// after a peak (a large settings file read by many requests at once). Cheap
// when there is little to give back: it may be called after every burst.
void gibSpeicherZurueck();

// The bytes every program file of this system begins with ("MZ" on Windows).
std::string_view programmKennung();

// Starts the child and does not wait for it. The error is the system's reason.
std::expected<void, std::string> starte(const Kind& k);

// How a child started with `starteBisBereit` turned out.
enum class KindStand { bereit, beendet, zeitUm };

// Starts the child like `starte` and watches it until `bereit` (asked every
// 100 ms) is true: then it runs on by itself. A child that ends first gives
// `beendet`, and its exit code in `code` where one is given; one that is not
// ready within `grenze` is ended (`zeitUm`). The error is the system's reason
// when the start fails.
std::expected<KindStand, std::string> starteBisBereit(const Kind& k, const std::function<bool()>& bereit,
                                                      std::chrono::milliseconds grenze, int* code = nullptr);

// The value of a variable of the program's environment, which is removed
// from it at once (no child inherits it); "" when it is not set.
std::string nimmUmgebungsWert(const std::string& name);

// Starts the program with elevated rights and returns once it runs. The user
// is asked to consent, in front of the program's window; an answer that does
// not come within two minutes counts as no. `umgebung` and `versteckt` are
// not used. An error where there is no elevation.
std::expected<void, std::string> starteErhoeht(const Kind& k);

// The program's window, which owns the consent prompts; null while there is
// none.
void setzeEignerFenster(void* handle);
// The user closed the program's window: from now on nobody is asked to
// consent (a prompt would belong to no window and only flash in the taskbar).
// `false` undoes it (for tests).
void fensterGeschlossen(bool geschlossen = true);

// Runs the program with elevated rights, hidden, as a helper of this program
// (ended with it), and waits for its end: its exit code. The user is asked to
// consent, in front of the program's window. An error where there is no
// elevation, when the user declines, after the program's window has closed
// (nothing is asked then), or when the helper has not ended within `grenze`.
struct ErhoehtFehler {
  // The user declined the consent prompt; no answer came within the bound;
  // anything else (no elevation here, the window has closed, …).
  enum class Art : unsigned char { abgelehnt, keineAntwort, anderes } art = Art::anderes;
  std::string text;
};
std::expected<int, ErhoehtFehler> laufeErhoeht(const std::string& programm, const std::vector<std::string>& argumente,
                                             std::chrono::milliseconds grenze);

// The arguments the program was started with, after its own name (UTF-8).
std::vector<std::string> programmArgumente(int argc, char** argv);

// What the program does when it is ended from outside: an end signal (SIGTERM,
// SIGINT, SIGHUP), a console's close, or on Windows the end of the user's
// session (log-off, shutdown). `arbeitLaeuft` tells whether work runs that must
// not be cut; `abschliessen` waits for it (bounded); then the process ends
// with code 0.
struct EndeHandler {
  std::function<bool()> arbeitLaeuft;
  std::function<void()> abschliessen;
  std::string grund;  // shown by Windows while the session's end waits for the work
};
void setzeEndeHandler(EndeHandler h);
// The handler as set; empty functions where none is.
EndeHandler endeHandler();

// From the program's entry, before any other thread starts: the end signals
// go to a thread of their own that runs the handler.
void fangeEndeSignale();

// The program's answer to a window message about the end of the user's
// session (Windows: WM_QUERYENDSESSION, WM_ENDSESSION), for every window the
// program has; true when the message was one of them, with `antwort` set.
// Elsewhere there are no such messages.
bool beantworteSitzungsende(void* fenster, unsigned nachricht, std::uintptr_t w, long long& antwort);

// Where the program runs without its window (the page in the browser): the
// end of the user's session still reaches the handler (Windows: a hidden
// window of its own; elsewhere the end signals do).
void fangeSitzungsende();

// This process's number.
long eigeneProzessNummer();
// Watches the process `nummer` from now on, so that a number the system
// gives again after its end is never taken for it: call it while the process
// surely runs. The result tells whether it has ended within a bound (true
// also when it had ended before); nothing where it cannot be watched.
std::function<bool(std::chrono::milliseconds)> wacheUeberProzess(long nummer);

// Starts the child, collects its output and waits until it has ended. On
// Windows the child is tied to this program: it ends when the program ends.
std::expected<KindErgebnis, std::string> laufe(const Kind& k);

}  // namespace vantiro
