#pragma once
#include <expected>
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
};

struct KindErgebnis {
  int code = 0;
  std::string ausgabe;  // standard output; standard error is dropped
};

// Settings of the program's own process, made first thing at start: Windows
// shows no system dialog for a drive without a medium, and libraries loaded
// later come from the system folder only, never from the program's folder.
void schuetzeProzess();

// The bytes every program file of this system begins with ("MZ" on Windows).
std::string_view programmKennung();

// Starts the child and does not wait for it. The error is the system's reason.
std::expected<void, std::string> starte(const Kind& k);

// Starts the program with elevated rights and returns once it runs. The user
// is asked to consent, in front of the program's window; an answer that does
// not come within two minutes counts as no. `umgebung` and `versteckt` are
// not used. An error where there is no elevation.
std::expected<void, std::string> starteErhoeht(const Kind& k);

// The program's window, which owns the consent prompts; null while there is
// none.
void setzeEignerFenster(void* handle);

// Starts the child, collects its output and waits until it has ended. On
// Windows the child is tied to this program: it ends when the program ends.
std::expected<KindErgebnis, std::string> laufe(const Kind& k);

}  // namespace vantiro
