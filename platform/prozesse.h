#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantiro {

// One running process, found by the file name of its program.
struct ProzessInfo {
  std::uint32_t pid = 0;
  std::string pfad;                             // its program file; "" when it cannot be read
  std::chrono::system_clock::time_point start;  // when it started; the epoch when unknown
  bool erhoeht = false;  // runs with more rights than this program: only an elevated request reaches it
  // The arguments of its command line after the program; nothing when they cannot be read.
  std::optional<std::vector<std::string>> argumente;
  // Whose it is: this program's user's, another account's ("Run as
  // administrator" with another account's password runs it as that account,
  // with that account's settings), or unknown where the system does not say.
  enum class Konto : unsigned char { eigenes, fremdes, unbekannt } konto = Konto::eigenes;
};

// Running processes by the file name of their program ("obs64.exe"), compared
// without letter case. Native look-ups: the status asks for them every 1.5 s.
std::vector<ProzessInfo> prozesse(std::string_view bildname);

// A process's whole command line where the system's own query gives none
// (Windows before 8.1, and Wine): empty in the program, which then counts the
// arguments as unknown rather than read another process's memory; the tests
// under Wine fill it.
extern std::function<std::optional<std::string>(std::uint32_t pid)> befehlszeileErsatz;

// Asks these processes to close, without forcing, as a click on their main
// window's close button would (Windows: a close message to the main window;
// elsewhere SIGINT, which OBS takes as its polite close). Returns once the
// requests are out: those of the processes whose request the system refused
// (Windows: a window of a higher integrity level takes no message from here,
// or the process cannot be opened; elsewhere no right to signal it).
std::vector<ProzessInfo> bitteSchliessen(const std::vector<ProzessInfo>& ziele);

// The product version stored in an executable file; "" when it has none.
std::string produktVersion(const std::string& exe);

}  // namespace vantiro
