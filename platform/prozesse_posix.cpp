#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/text.h"
#include "platform/prozesse.h"

namespace vantiro {

namespace {

struct Prozess {
  pid_t pid;
  std::string pfad;
};

// Stand-in for the Windows process list: every process whose program file
// carries the name counts.
std::vector<Prozess> suche(std::string_view bildname) {
  std::vector<Prozess> aus;
  std::string gesucht = klein(bildname);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
    std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code lesen;
    auto exe = std::filesystem::read_symlink(e.path() / "exe", lesen);
    if (lesen) continue;
    std::string pfad = exe.string();
    if (pfad.ends_with(" (deleted)")) continue;
    if (klein(exe.filename().string()) == gesucht) aus.push_back({static_cast<pid_t>(std::atoi(name.c_str())), pfad});
  }
  return aus;
}

}  // namespace

std::vector<std::string> prozessPfade(std::string_view bildname) {
  std::vector<std::string> pfade;
  for (const auto& p : suche(bildname)) pfade.push_back(p.pfad);
  return pfade;
}

bool prozessLaeuft(std::string_view bildname) { return !suche(bildname).empty(); }

void bitteSchliessen(std::string_view bildname) {
  for (const auto& p : suche(bildname)) kill(p.pid, SIGTERM);
}

bool bitteSchliessenErhoeht(std::string_view) { return false; }

std::string produktVersion(const std::string&) { return ""; }

}  // namespace vantiro
