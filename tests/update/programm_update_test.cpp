// The whole self-update with the real program: it finds a newer signed
// release on the service stand-in, replaces its own file with it, starts it
// and ends; the next start clears up. Runs the Linux program directly, or the
// Windows program under Wine (STARTER=wine). Its page address is caught by a
// fake xdg-open on PATH, which Wine's browser hand-off also calls.
//   PROGRAMM  the program file to test (copied into a test folder)
//   STARTER   "" or "wine"
//   DIENST    the stand-in's base address for that program
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/konfig.h"
#include "core/text.h"
#include "platform/https.h"
#include "tests/support/dateien.h"
#include "tests/support/dienst.h"
#include "tests/support/http.h"

extern char** environ;

namespace vantiro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::hole;
using test::lies;

std::string wert(const char* name, std::string standard = "") {
  const char* w = std::getenv(name);
  return w && *w ? w : standard;
}

const std::string dienst = wert("DIENST", std::string(dienstAdresse));
const bool unterWine = wert("STARTER") == "wine";

// Every process whose command line names the folder, this one excepted.
std::vector<pid_t> prozesseIn(const std::string& ordnerName) {
  std::vector<pid_t> pids;
  for (const auto& e : fs::directory_iterator("/proc")) {
    pid_t pid = std::atoi(e.path().filename().c_str());
    if (pid <= 0 || pid == getpid()) continue;
    std::ifstream s(e.path() / "cmdline", std::ios::binary);
    std::string zeile((std::istreambuf_iterator<char>(s)), {});
    if (zeile.find(ordnerName) != std::string::npos) pids.push_back(pid);
  }
  return pids;
}

struct ProgrammUpdate : ::testing::Test {
  test::TempOrdner d;
  std::string ordnerName = fs::path(d.pfad).filename().string();  // unique: finds the program's processes
  std::string aufzeichnung = d / "geoeffnet.txt";
  std::string programm = d / ("Vantiro " + fs::path(wert("PROGRAMM")).filename().string());

  void SetUp() override {
    ASSERT_FALSE(wert("PROGRAMM").empty()) << "PROGRAMM is not set";
    // Orphans (the started new program) become this process's children.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    fs::create_directories(d / "bin");
    std::ofstream(d / "bin/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" << aufzeichnung << "\"\n";
    fs::permissions(d / "bin/xdg-open", fs::perms::owner_all);
    fs::copy_file(wert("PROGRAMM"), programm);
  }
  void TearDown() override { beendeAlle(); }

  std::vector<std::string> geoeffnet() {
    std::ifstream s(aufzeichnung);
    std::vector<std::string> zeilen;
    for (std::string z; std::getline(s, z);) zeilen.push_back(z);
    return zeilen;
  }
  // The address of the n-th page the program (or its successor) opened.
  std::pair<int, std::string> warteAufSeite(size_t n) {
    for (int i = 0; i < 1200 && geoeffnet().size() < n; ++i) std::this_thread::sleep_for(50ms);
    auto zeilen = geoeffnet();
    if (zeilen.size() < n) return {0, ""};
    return test::zerlegeAdresse(zeilen[n - 1]);
  }

  pid_t starte() {
    std::string p = (unterWine ? "Z:" : "") + d.pfad;
    std::vector<std::string> env{"PATH=" + d / "bin" + ":/usr/bin:/bin", "VANTIRODOCKS_KONFIG=" + p + "/konfig",
                                 "VANTIRODOCKS_ORDNER=" + p + "/kein-obs", "VANTIRODOCKS_DATEN=" + p + "/daten"};
    for (char** e = environ; *e; ++e) {
      std::string_view v(*e);
      std::string name(v.substr(0, v.find('=') + 1));
      if (std::none_of(env.begin(), env.end(), [&](const std::string& x) { return x.starts_with(name); })) env.emplace_back(v);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args;
    if (unterWine) args.push_back("wine");
    args.push_back(programm);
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
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }

  void beendeAlle() {
    for (pid_t pid : prozesseIn(ordnerName)) kill(pid, SIGKILL);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    for (int i = 0; i < 200 && !prozesseIn(ordnerName).empty(); ++i) {
      std::this_thread::sleep_for(50ms);
      while (waitpid(-1, nullptr, WNOHANG) > 0) {
      }
    }
  }
};

TEST_F(ProgrammUpdate, ReplacesItselfAndTheNextStartClearsUp) {
  const std::string alt = lies(programm);
  // The second build: the same program with bytes appended, which changes its
  // checksum but not how it runs.
  const std::string neu = alt + std::string(4096, '\0') + "zweiter Build";
  test::legeAb("/uploads/tarnel/vantiro-fuer-OBS.exe", neu, dienst);
  test::legeAb("/uploads/tarnel/stand.json",
               test::signiertMitTestschluessel("{\"version\":\"0.2.0\",\"sha256\":\"" + sha256Hex(neu) + "\"}"), dienst);
  ASSERT_FALSE(HasFailure()) << "the stand-in did not take the release";

  pid_t pid = starte();
  auto [port, token] = warteAufSeite(1);
  ASSERT_NE(port, 0) << "the program opened no page";
  const test::Kopf kopf{{"X-Fenster", token}, {"X-Sprache", "en"}};
  // The release check runs in the background right after the start.
  bool angeboten = false;
  for (int i = 0; i < 300 && !angeboten; ++i) {
    angeboten = hole(port, "/api/stand", kopf).koerper.find("\"update\":true") != std::string::npos;
    if (!angeboten) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(angeboten) << hole(port, "/api/stand", kopf).koerper;

  auto antwort = hole(port, "/api/selbst-update", kopf, "POST", "{}");
  auto gesendet = std::chrono::steady_clock::now();
  EXPECT_EQ(antwort.status, 200);
  EXPECT_EQ(trimme(antwort.koerper), R"({"ok":true})");
  int code = warteAufEnde(pid, 20s);
  auto dauer = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gesendet);
  EXPECT_EQ(code, 0) << "the old process ends by itself with code 0";
  std::printf("the old process ended %lld ms after the reply\n", static_cast<long long>(dauer.count()));

  // The new program runs from the same place and opens its own page.
  auto [port2, token2] = warteAufSeite(2);
  ASSERT_NE(port2, 0) << "the new program opened no page";
  EXPECT_NE(port2, port);
  auto stand = hole(port2, "/api/stand", {{"X-Fenster", token2}});
  EXPECT_EQ(stand.status, 200);
  EXPECT_EQ(lies(programm), neu) << "the new file is in place";
  EXPECT_FALSE(fs::exists(programm + ".neu"));
  // The new program's own start removes ".alt" where the system lets it while
  // the old process still runs; otherwise it is the old file.
  bool altDa = fs::exists(programm + ".alt");
  if (altDa) {
    EXPECT_EQ(lies(programm + ".alt"), alt);
  }
  std::printf("\".alt\" was %s after the update\n", altDa ? "still there" : "already removed");

  // The next start removes a leftover ".alt".
  beendeAlle();
  if (!altDa) test::schreibe(programm + ".alt", alt);
  pid_t naechster = starte();
  ASSERT_NE(warteAufSeite(3).first, 0);
  EXPECT_FALSE(fs::exists(programm + ".alt"));
  kill(naechster, SIGKILL);
}

}  // namespace
}  // namespace vantiro
