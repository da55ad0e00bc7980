#pragma once
// The tests' one look at the machine's processes through /proc. Processes
// come and go while it reads: one that ends in between is skipped, never an
// error (a stream that throws would fail the test for another's exit).
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace vantiro::test {

struct ProcProzess {
  pid_t pid = 0;
  std::string befehl;  // the command line, its arguments separated by NUL bytes
  std::string programm;  // the program file ("" where it cannot be read)
};

inline std::string procLies(const std::string& pfad) {
  int fd = open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char puffer[4096];
  for (ssize_t n; (n = read(fd, puffer, sizeof puffer)) > 0;) text.append(puffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

// Every process but this one, as far as it still ran while it was read.
inline std::vector<ProcProzess> procProzesse() {
  std::vector<ProcProzess> alle;
  std::error_code ec;
  for (std::filesystem::directory_iterator e("/proc", ec), ende; !ec && e != ende; e.increment(ec)) {
    pid_t pid = std::atoi(e->path().filename().c_str());
    if (pid <= 0 || pid == getpid()) continue;
    std::string basis = e->path().string();
    std::error_code lesen;
    auto exe = std::filesystem::read_symlink(basis + "/exe", lesen);
    alle.push_back({pid, procLies(basis + "/cmdline"), lesen ? std::string() : exe.string()});
  }
  return alle;
}

}  // namespace vantiro::test
