#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "core/text.h"
#include "platform/prozesse.h"

namespace vantiro {

namespace {

// A small file of /proc; "" when it cannot be read (the process has ended).
std::string procDatei(const std::string& pfad) {
  int fd = open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char puffer[4096];
  for (ssize_t n; (n = read(fd, puffer, sizeof puffer)) > 0;) text.append(puffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

// When the process started: the boot time plus its start in clock ticks
// (field 22 of /proc/PID/stat, after the command name in brackets).
std::chrono::system_clock::time_point startVon(const std::string& pid) {
  static const long takt = sysconf(_SC_CLK_TCK);
  static const long long boot = [] {
    std::string stat = procDatei("/proc/stat");
    size_t p = stat.find("\nbtime ");
    return p == std::string::npos ? 0LL : std::atoll(stat.c_str() + p + 7);
  }();
  std::string text = procDatei("/proc/" + pid + "/stat");
  size_t klammer = text.rfind(')');
  if (klammer == std::string::npos || boot == 0 || takt <= 0) return {};
  std::istringstream rest(text.substr(klammer + 1));
  std::string feld;
  for (int i = 3; i <= 22 && rest >> feld; ++i) {
  }
  long long ticks = std::atoll(feld.c_str());
  return std::chrono::system_clock::time_point(std::chrono::seconds(boot)) +
         std::chrono::milliseconds(ticks * 1000 / takt);
}

// The arguments after the program, from /proc/PID/cmdline (each ended by a NUL byte).
std::optional<std::vector<std::string>> argumenteVon(const std::string& pid) {
  std::string text = procDatei("/proc/" + pid + "/cmdline");
  if (text.empty()) return std::nullopt;
  std::vector<std::string> aus;
  for (size_t anfang = 0; anfang < text.size();) {
    size_t ende = std::min(text.find('\0', anfang), text.size());
    aus.emplace_back(text, anfang, ende - anfang);
    anfang = ende + 1;
  }
  aus.erase(aus.begin());
  return aus;
}

}  // namespace

// Stand-in for the Windows process list: every process whose program file
// carries the name counts. There is no elevation here.
std::vector<ProzessInfo> prozesse(std::string_view bildname) {
  std::vector<ProzessInfo> aus;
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
    if (klein(exe.filename().string()) != gesucht) continue;
    struct stat st{};
    auto konto = stat(e.path().c_str(), &st) != 0 ? ProzessInfo::Konto::unbekannt
                 : st.st_uid == geteuid()           ? ProzessInfo::Konto::eigenes
                                                    : ProzessInfo::Konto::fremdes;
    aus.push_back(
        {static_cast<std::uint32_t>(std::atol(name.c_str())), pfad, startVon(name), false, argumenteVon(name), konto});
  }
  return aus;
}



// SIGINT, not SIGTERM: OBS on Linux dies on SIGTERM without its shutdown
// (its settings unsaved), while SIGINT runs its close as the window's button does.
std::vector<ProzessInfo> bitteSchliessen(const std::vector<ProzessInfo>& ziele) {
  std::vector<ProzessInfo> verweigert;
  for (const auto& p : ziele) {
    // Not a later process that got the same number.
    if (startVon(std::to_string(p.pid)) != p.start) continue;
    if (kill(static_cast<pid_t>(p.pid), SIGINT) != 0 && errno == EPERM) verweigert.push_back(p);
  }
  return verweigert;
}

std::string produktVersion(const std::string&) { return ""; }

}  // namespace vantiro
