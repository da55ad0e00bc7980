#pragma once
// Runs the real program file from a test folder, the Linux build directly or
// the Windows build under Wine (STARTER=wine), and watches it from outside.
// Its page address is caught by a fake xdg-open on PATH, which Wine's browser
// hand-off also calls.
//   PROGRAMM  the program file to test (copied into the test folder)
//   STARTER   "" or "wine"
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/dateien.h"
#include "tests/support/http.h"
#include "tests/support/proc.h"

extern char** environ;

namespace vantiro::test {

inline std::string wert(const char* name, std::string standard = "") {
  const char* w = std::getenv(name);
  return w && *w ? w : standard;
}

inline bool unterWine() { return wert("STARTER") == "wine"; }

// Every process whose command line names the folder, this one excepted.
inline std::vector<pid_t> prozesseIn(const std::string& ordnerName) {
  std::vector<pid_t> pids;
  for (const auto& p : procProzesse())
    if (p.befehl.find(ordnerName) != std::string::npos) pids.push_back(p.pid);
  return pids;
}

// A fake xdg-open in the folder `bin` that appends each address it is given
// to the file `aufzeichnung`.
inline void browserAttrappe(const std::string& bin, const std::string& aufzeichnung) {
  std::filesystem::create_directories(bin);
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << aufzeichnung << "\"\n";
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
}

struct ProgrammLauf : ::testing::Test {
  TempOrdner d;
  std::string ordnerName = std::filesystem::path(d.pfad).filename().string();  // unique: finds the program's processes
  std::string aufzeichnung = d / "geoeffnet.txt";
  std::string programm = d / ("Vantiro " + std::filesystem::path(wert("PROGRAMM")).filename().string());

  void SetUp() override {
    ASSERT_FALSE(wert("PROGRAMM").empty()) << "PROGRAMM is not set";
    // Orphans (a program started by the program) become this process's children.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    browserAttrappe(d / "bin", aufzeichnung);
    std::filesystem::copy_file(wert("PROGRAMM"), programm);
  }
  void TearDown() override { beendeAlle(); }

  // The addresses handed to the browser, in order.
  std::vector<std::string> geoeffnet() { return zeilen(aufzeichnung); }
  // The port and token of the n-th page the program (or its successor) opened.
  std::pair<int, std::string> warteAufSeite(size_t n) {
    for (int i = 0; i < 1200 && geoeffnet().size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto zeilen = geoeffnet();
    if (zeilen.size() < n) return {0, ""};
    return zerlegeAdresse(zeilen[n - 1]);
  }

  // Starts the program with its settings in the test folder, and `extra`
  // variables ("NAME=value") in its environment.
  // `datei`: another program file than `programm`.
  pid_t starte(std::vector<std::string> extra = {}, const std::string& datei = "") {
    std::string p = (unterWine() ? "Z:" : "") + d.pfad;
    std::vector<std::string> env;
    // What `extra` names takes the place of these.
    for (std::string standard : {"PATH=" + d / "bin" + ":/usr/bin:/bin", "VANTIRODOCKS_KONFIG=" + p + "/konfig",
                                 "VANTIRODOCKS_ORDNER=" + p + "/kein-obs", "VANTIRODOCKS_DATEN=" + p + "/daten"}) {
      std::string name = standard.substr(0, standard.find('=') + 1);
      if (std::none_of(extra.begin(), extra.end(), [&](const std::string& x) { return x.starts_with(name); }))
        env.push_back(standard);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    for (char** e = environ; *e; ++e) {
      std::string_view v(*e);
      std::string name(v.substr(0, v.find('=') + 1));
      if (std::none_of(env.begin(), env.end(), [&](const std::string& x) { return x.starts_with(name); })) env.emplace_back(v);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args;
    if (unterWine()) args.push_back("wine");
    args.push_back(datei.empty() ? programm : datei);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    return pid;
  }

  // The exit status once the child has ended, or -1 after `grenze`.
  static int warteAufEnde(pid_t pid, std::chrono::milliseconds grenze) {
    auto bis = std::chrono::steady_clock::now() + grenze;
    while (std::chrono::steady_clock::now() < bis) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  void beendeAlle() {
    for (pid_t pid : prozesseIn(ordnerName)) kill(pid, SIGKILL);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    for (int i = 0; i < 200 && !prozesseIn(ordnerName).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      while (waitpid(-1, nullptr, WNOHANG) > 0) {
      }
    }
  }
};

}  // namespace vantiro::test
