// The whole self-update with the real program: it finds a newer signed
// release on the service stand-in, replaces its own file with it, starts it
// and ends; the next start clears up (tests/support/programm_lauf.h runs it).
//   DIENST    the stand-in's base address for that program
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "core/konfig.h"
#include "core/text.h"
#include "platform/https.h"
#include "tests/support/dateien.h"
#include "tests/support/dienst.h"
#include "tests/support/http.h"
#include "tests/support/programm_lauf.h"

namespace vantiro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::hole;
using test::lies;

const std::string dienst = test::wert("DIENST", std::string(dienstAdresse));

struct ProgrammUpdate : test::ProgrammLauf {};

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
