// The whole self-update with the real program: it finds a newer signed
// release on the service stand-in, replaces its own file with it, starts it
// and ends; the next start clears up (tests/support/programm_lauf.h runs it).
//   DIENST    the stand-in's base address for that program
//   ENDET     a program file of the same kind that ends at once
//   LAEUFT    one that runs on without ever answering as the program does
//   HALTER    (Windows) a program that holds a file open without sharing it
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <tuple>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include "core/konfig.h"
#include "core/text.h"
#include "platform/https.h"
#include "tests/support/dateien.h"
#include "tests/support/dienst.h"
#include "tests/support/http.h"
#include "tests/support/programm_lauf.h"
#include "tests/support/proxy.h"

namespace vantiro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::hole;
using test::lies;

const std::string dienst = test::wert("DIENST", std::string(dienstAdresse));

// A program file of at least 1 MiB, as the update takes it, made unique.
std::string mitFueller(const std::string& datei, const std::string& kennung) {
  return datei + std::string(1 << 20, '\0') + kennung;
}

struct ProgrammUpdate : test::ProgrammLauf {
  pid_t pid = 0;
  int port = 0;
  std::string token;

  // Puts `neu` on the stand-in as a newer release and starts the program,
  // which offers it.
  void bieteAn(const std::string& neu, std::vector<std::string> umgebung = {}) {
    test::legeAb("/uploads/tarnel/vantiro-fuer-OBS.exe", neu, dienst);
    test::legeAb("/uploads/tarnel/stand.json",
                 test::signiertMitTestschluessel("{\"version\":\"0.2.0\",\"sha256\":\"" + sha256Hex(neu) + "\"}"), dienst);
    ASSERT_FALSE(HasFailure()) << "the stand-in did not take the release";
    pid = starte(std::move(umgebung));
    std::tie(port, token) = warteAufSeite(1);
    ASSERT_NE(port, 0) << "the program opened no page";
    // The release check runs in the background right after the start.
    bool angeboten = false;
    for (int i = 0; i < 300 && !angeboten; ++i) {
      angeboten = hole(port, "/api/stand", {{"X-Fenster", token}}).koerper.find("\"update\":true") != std::string::npos;
      if (!angeboten) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(angeboten) << hole(port, "/api/stand", {{"X-Fenster", token}}).koerper;
  }

  std::vector<std::string> reste() {
    std::vector<std::string> da;
    for (const char* endung : {".neu", ".alt", ".bereit"})
      if (fs::exists(programm + endung)) da.push_back(endung);
    return da;
  }
};

TEST_F(ProgrammUpdate, ReplacesItselfAndTheNextStartClearsUp) {
  const std::string alt = lies(programm);
  // The second build: the same program with bytes appended, which changes its
  // checksum but not how it runs.
  const std::string neu = alt + std::string(4096, '\0') + "zweiter Build";
  ASSERT_NO_FATAL_FAILURE(bieteAn(neu));
  const test::Kopf kopf{{"X-Fenster", token}, {"X-Sprache", "en"}};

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
  // ".alt" is the old file, kept until the next start.
  EXPECT_EQ(reste(), std::vector<std::string>{".alt"});
  EXPECT_EQ(lies(programm + ".alt"), alt);

  // The next start removes it.
  beendeAlle();
  pid_t naechster = starte();
  ASSERT_NE(warteAufSeite(3).first, 0);
  EXPECT_FALSE(fs::exists(programm + ".alt"));
  kill(naechster, SIGKILL);
}

// New files that do not take over: one that ends at once, one that runs but
// never answers (ended after 20 s). Either way the old file goes back and
// the old program answers on, with the reason in the page's language.
TEST_F(ProgrammUpdate, ANewFileThatDoesNotAnswerIsUndone) {
  struct Fall {
    const char* was;
    std::string quelle;
    std::string sprache;
    std::string meldung;
  };
  const Fall faelle[] = {
      {"ends at once", test::wert("ENDET"), "de",
       "Die neue Fassung ließ sich nicht starten. Die bisherige Fassung bleibt in Betrieb."},
      {"never answers", test::wert("LAEUFT"), "en", "The new version could not be started. This version stays in use."},
  };
  const std::string alt = lies(programm);
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    ASSERT_FALSE(f.quelle.empty()) << "ENDET or LAEUFT is not set";
    fs::remove(aufzeichnung);
    ASSERT_NO_FATAL_FAILURE(bieteAn(mitFueller(lies(f.quelle), f.was)));
    const test::Kopf kopf{{"X-Fenster", token}, {"X-Sprache", f.sprache}};
    auto gesendet = std::chrono::steady_clock::now();
    auto antwort = hole(port, "/api/selbst-update", kopf, "POST", "{}");
    auto dauer = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gesendet);
    std::printf("%s: the update request answered after %lld ms\n", f.was, static_cast<long long>(dauer.count()));
    EXPECT_EQ(antwort.status, 400);
    EXPECT_NE(antwort.koerper.find(f.meldung), std::string::npos) << antwort.koerper;
    EXPECT_EQ(warteAufEnde(pid, 2s), -1) << "the old program keeps running";
    EXPECT_EQ(hole(port, "/api/stand", kopf).status, 200);
    EXPECT_EQ(lies(programm), alt);
    EXPECT_EQ(reste(), std::vector<std::string>{});
    auto laufend = test::prozesseIn(ordnerName);
    EXPECT_EQ(laufend, std::vector<pid_t>{pid}) << "the new file's process is gone";
    beendeAlle();
  }
}

// On a school or company network the service is reached only through the
// user's proxy: the release check goes through it. The Linux stand-in and
// Wine take the proxy from the environment (Wine's WinHTTP as the machine's
// proxy setting); the proxy of the user's browser on Windows cannot be set
// up under Wine.
TEST_F(ProgrammUpdate, TheServiceIsReachedThroughTheUsersProxy) {
  test::ConnectProxy proxy;
  ASSERT_NO_FATAL_FAILURE(bieteAn(lies(programm) + "über den Proxy",
                                  {"http_proxy=" + proxy.adresse(), "https_proxy=" + proxy.adresse(), "no_proxy=",
                                   "NO_PROXY="}));
  std::string dienstHost = dienst.substr(std::string_view("https://").size());
  auto ziele = proxy.ziele();
  EXPECT_FALSE(ziele.empty()) << "the release was fetched, but not through the proxy";
  for (const auto& z : ziele) EXPECT_EQ(z, dienstHost);
}

// A virus scanner holds the program file for 5 s: the swap waits for it.
TEST_F(ProgrammUpdate, AHeldProgramFileIsWaitedFor) {
  if (!test::unterWine()) GTEST_SKIP() << "Windows only: Linux lets a file be renamed while others hold it";
  const std::string alt = lies(programm);
  const std::string neu = alt + std::string(4096, '\0') + "gehalten";
  ASSERT_NO_FATAL_FAILURE(bieteAn(neu));
  const std::string marker = d / "marker";
  std::vector<std::string> args{"wine", test::wert("HALTER"), "Z:" + programm, "Z:" + marker};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t halter = 0;
  ASSERT_EQ(posix_spawnp(&halter, "wine", nullptr, nullptr, argv.data(), environ), 0);
  for (int i = 0; i < 500 && !fs::exists(marker); ++i) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(fs::exists(marker)) << "the file is not held";
  std::thread los([&] {
    std::this_thread::sleep_for(5s);
    fs::remove(marker);
  });
  auto gesendet = std::chrono::steady_clock::now();
  auto antwort = hole(port, "/api/selbst-update", {{"X-Fenster", token}, {"X-Sprache", "en"}}, "POST", "{}");
  auto dauer = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gesendet);
  los.join();
  waitpid(halter, nullptr, 0);
  std::printf("held for 5 s: the update request answered after %lld ms\n", static_cast<long long>(dauer.count()));
  EXPECT_EQ(trimme(antwort.koerper), R"({"ok":true})");
  EXPECT_EQ(warteAufEnde(pid, 20s), 0);
  EXPECT_NE(warteAufSeite(2).first, 0) << "the new program opened its page";
  EXPECT_EQ(lies(programm), neu);
  EXPECT_EQ(reste(), std::vector<std::string>{".alt"});
}

}  // namespace
}  // namespace vantiro
