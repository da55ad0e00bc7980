// Starts the real program binary, as a user would, with a fake xdg-open on
// PATH that records the address the program opens.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/http.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Programm, OpensThePageAddressAndServesIt) {
  fs::path ordner = fs::temp_directory_path() / ("vantiro-programm-" + std::to_string(getpid()));
  fs::remove_all(ordner);
  fs::create_directories(ordner / "bin");
  fs::create_directories(ordner / "home");
  fs::path aufzeichnung = ordner / "geoeffnet.txt";
  {
    std::ofstream s(ordner / "bin" / "xdg-open");
    s << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << (ordner / "geoeffnet.tmp").string() << "\"\n"
      << "mv \"" << (ordner / "geoeffnet.tmp").string() << "\" \"" << aufzeichnung.string() << "\"\n";
  }
  fs::permissions(ordner / "bin" / "xdg-open", fs::perms::owner_all);

  std::vector<std::string> env = {"PATH=" + (ordner / "bin").string() + ":/usr/bin:/bin",
                                  "HOME=" + (ordner / "home").string()};
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).starts_with("ASAN_OPTIONS=") || std::string_view(*e).starts_with("UBSAN_OPTIONS="))
      env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(PROGRAMM), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, PROGRAMM, nullptr, nullptr, argv, envp.data()), 0);

  std::string adresse;
  for (int i = 0; i < 200 && adresse.empty(); ++i) {
    std::this_thread::sleep_for(50ms);
    std::ifstream s(aufzeichnung);
    std::getline(s, adresse);
  }
  ASSERT_TRUE(std::regex_match(adresse, std::regex(R"(http://127\.0\.0\.1:[0-9]+/#[0-9a-f]{32})"))) << adresse;
  auto [port, token] = vantiro::test::zerlegeAdresse(adresse);

  auto seite = vantiro::test::hole(port, "/");
  EXPECT_EQ(seite.status, 200);
  EXPECT_NE(seite.koerper.find("<title>Vantiro für OBS</title>"), std::string::npos);
  auto status = vantiro::test::hole(port, "/api/stand", {{"X-Fenster", token}, {"X-Sprache", "en"}});
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(status.koerper.rfind("{\"version\":\"0.1.0\",\"installationen\":null,", 0), 0u) << status.koerper;
  EXPECT_EQ(vantiro::test::hole(port, "/api/stand").status, 403);

  // Still running: the page polled within the liveness limit.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  fs::remove_all(ordner);
}

}  // namespace
