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
#include <future>
#include <random>

#include <rapidjson/document.h>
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

  // What lies beside the program file and is named after it, by the part
  // after its name (".alt", ".<16 hex>.bereit", …), or after its name without
  // ".exe" for this version's new files (".<16 hex>.neu.exe").
  std::vector<std::string> reste() {
    std::vector<std::string> da;
    std::string name = fs::path(programm).filename().string();
    std::string stamm = name.ends_with(".exe") ? name.substr(0, name.size() - 4) : name;
    for (const auto& n : test::namenIn(d.pfad))
      if (n.starts_with(name + "."))
        da.push_back(n.substr(name.size()));
      else if (n != name && n.starts_with(stamm + "."))
        da.push_back(n.substr(stamm.size()));
    return da;
  }
  // The file name the program (or its successor) in the test folder was
  // started from, as its command line shows it ("" while none runs).
  std::string gestartetAls() {
    for (const auto& p : test::procProzesse()) {
      if (p.befehl.find(ordnerName) == std::string::npos) continue;
      std::string zeile = p.befehl;
      // The program file first (Wine's loader puts it there too).
      if (size_t ende = zeile.find('\0'); ende != std::string::npos) zeile.resize(ende);
      size_t schnitt = zeile.find_last_of("/\\");
      return schnitt == std::string::npos ? zeile : zeile.substr(schnitt + 1);
    }
    return "";
  }
  // Until the new program has taken the program's path (it does so once the
  // old one has ended).
  bool warteAufDatei(const std::string& inhalt) {
    for (int i = 0; i < 600; ++i) {
      if (lies(programm) == inhalt && reste() == std::vector<std::string>{".alt"}) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  rapidjson::Document status(int p, const std::string& t) {
    rapidjson::Document doc;
    doc.Parse(hole(p, "/api/stand", {{"X-Fenster", t}}).koerper.c_str());
    return doc;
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
  // ".alt" is the old file, kept until the next start.
  EXPECT_TRUE(warteAufDatei(neu)) << "the new file is in place; beside it: " << testing::PrintToString(reste());
  EXPECT_EQ(lies(programm + ".alt"), alt);
  // It was started under a name that ends as a program's does, keeping the
  // program's ending: "<stem>.<16 hex>.neu.exe" (Linux: "<name>.<16 hex>.neu").
  std::string name = fs::path(programm).filename().string(), als = gestartetAls();
  std::string stamm = name.ends_with(".exe") ? name.substr(0, name.size() - 4) : name;
  std::string endung = name.substr(stamm.size());
  EXPECT_TRUE(als.starts_with(stamm + ".") && als.ends_with(".neu" + endung) &&
              als.size() == stamm.size() + 17 + 4 + endung.size())
      << als;

  // The next start removes it, and the leftovers of interrupted updates of
  // this version and of older ones, once they are a while old.
  beendeAlle();
  const std::vector<std::string> liegenGeblieben = {stamm + ".0123456789abcdef.neu" + endung, stamm + ".0123456789abcdef.bereit",
                                                    name + ".fedcba9876543210.neu", name + ".fedcba9876543210.bereit"};
  for (const auto& n : liegenGeblieben) {
    test::schreibe(d / n, "halb");
    fs::last_write_time(d / n, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  pid_t naechster = starte();
  ASSERT_NE(warteAufSeite(3).first, 0);
  EXPECT_FALSE(fs::exists(programm + ".alt"));
  for (int i = 0; i < 100 && !reste().empty(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(reste(), std::vector<std::string>{}) << "the leftovers of both kinds of name are gone";
  kill(naechster, SIGKILL);
}

// A program file marked read-only cannot be replaced by its update: the
// release is not offered, the page is told why, and nothing is downloaded or
// written beside the program.
TEST_F(ProgrammUpdate, AReadOnlyProgramFileIsNotOffered) {
  const std::string neu = lies(programm) + "neu";
  test::legeAb("/uploads/tarnel/vantiro-fuer-OBS.exe", neu, dienst);
  test::legeAb("/uploads/tarnel/stand.json",
               test::signiertMitTestschluessel("{\"version\":\"0.2.0\",\"sha256\":\"" + sha256Hex(neu) + "\"}"), dienst);
  fs::permissions(programm, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::others_read);
  pid = starte();
  std::tie(port, token) = warteAufSeite(1);
  ASSERT_NE(port, 0) << "the program opened no page";
  std::string art;
  for (int i = 0; i < 300 && art.empty(); ++i) {
    auto s = status(port, token);
    if (s.HasMember("updateHindernis")) art = s["updateHindernis"]["art"].GetString();
    if (art.empty()) std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(art, "schreibgeschuetzt");
  auto s = status(port, token);
  EXPECT_FALSE(s["update"].GetBool());
  EXPECT_NE(std::string(s["updateHindernis"]["grund"].GetString()).find(fs::path(programm).filename().string()),
            std::string::npos);
  EXPECT_EQ(trimme(hole(port, "/api/selbst-update", {{"X-Fenster", token}}, "POST", "{}").koerper), R"({"ok":false})");
  EXPECT_EQ(reste(), std::vector<std::string>{}) << "nothing beside the program";
  fs::permissions(programm, fs::perms::owner_all);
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

    // The next start does not try this release again by itself: the page
    // learns why and offers the download instead.
    starte();
    auto [port2, token2] = warteAufSeite(2);
    ASSERT_NE(port2, 0);
    bool gesehen = false;
    for (int i = 0; i < 300 && !gesehen; ++i) {
      auto s = status(port2, token2);
      gesehen = s.HasMember("updateHindernis");
      if (gesehen) {
        EXPECT_FALSE(s["update"].GetBool());
        EXPECT_STREQ(s["updateHindernis"]["art"].GetString(), "gescheitert");
        EXPECT_STREQ(s["updateHindernis"]["version"].GetString(), "0.2.0");
        EXPECT_NE(std::string(s["updateHindernis"]["grund"].GetString()).find(f.meldung.substr(0, f.meldung.size() - 1)),
                  std::string::npos)
            << s["updateHindernis"]["grund"].GetString();
        EXPECT_EQ(s["updateHindernis"]["adresse"].GetString(), dienst + "/uploads/tarnel/vantiro-fuer-OBS.exe");
      } else {
        std::this_thread::sleep_for(100ms);
      }
    }
    EXPECT_TRUE(gesehen);
    auto nochmal = hole(port2, "/api/selbst-update", {{"X-Fenster", token2}}, "POST", "{}");
    EXPECT_EQ(trimme(nochmal.koerper), R"({"ok":false})") << "not even when asked";
    EXPECT_EQ(lies(programm), alt);
    beendeAlle();
    fs::remove(d / "konfig/vantiro-fuer-OBS/update.json");
    fs::remove(aufzeichnung);
  }
}

// A kill of the old program at any moment of the handshake (Task Manager, a
// crash, the end of the session), with a new file that never answers and
// with one that does: a program file stays at the path, and its next start
// shows the page.
TEST_F(ProgrammUpdate, AKillAtAnyMomentOfTheHandshakeLeavesAProgramThatStarts) {
  ASSERT_FALSE(test::wert("LAEUFT").empty()) << "LAEUFT is not set";
  const std::string alt = lies(programm);
  std::mt19937 zufall(std::random_device{}());
  int vorDemEnde = 0;  // kills that came before the old program ended by itself
  const int runden = test::unterWine() ? 4 : 8;
  for (int runde = 0; runde < runden; ++runde) {
    bool antwortet = runde % 2 == 0;
    SCOPED_TRACE(std::string(antwortet ? "a new file that answers" : "one that never answers") + ", round " +
                 std::to_string(runde));
    std::string neu = antwortet ? alt + "neu " + std::to_string(runde) : mitFueller(lies(test::wert("LAEUFT")), "nie");
    fs::remove(aufzeichnung);
    ASSERT_NO_FATAL_FAILURE(bieteAn(neu));
    auto anfrage = std::async(std::launch::async, [&] {
      return hole(port, "/api/selbst-update", {{"X-Fenster", token}}, "POST", "{}");
    });
    // Somewhere in the download, the start of the new file, its wait or the
    // old program's last 700 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 2500)(zufall)));
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == 0) {
      ++vorDemEnde;
      kill(pid, SIGKILL);
      warteAufEnde(pid, 5s);
    }
    anfrage.wait();
    // A new program that runs takes the path once the old one has gone.
    if (antwortet) std::this_thread::sleep_for(2s);
    beendeAlle();
    ASSERT_TRUE(fs::exists(programm)) << "beside it: " << testing::PrintToString(reste());
    std::string jetzt = lies(programm);
    EXPECT_TRUE(jetzt == alt || jetzt == neu) << "a whole program file of either version";
    fs::remove(aufzeichnung);
    pid_t naechster = starte();
    EXPECT_NE(warteAufSeite(1).first, 0) << "the next start shows its page";
    kill(naechster, SIGKILL);
    beendeAlle();
    // Back to the old version for the next round.
    fs::remove(programm);
    test::schreibe(programm, alt);
    fs::permissions(programm, fs::perms::owner_all);
  }
  std::printf("%d of %d kills came before the old program ended\n", vorDemEnde, runden);
  EXPECT_GT(vorDemEnde, 0);
}

// A new program that cannot write its sign where it belongs (a folder, or a
// link planted at the sign's name) ends with the code that tells its
// predecessor so, and writes nothing through the link.
TEST_F(ProgrammUpdate, ASignThatCannotBeWrittenEndsTheNewProgram) {
  const std::string kennung = ".0123456789abcdef";
  const std::string neu = programm + kennung + ".neu", bereit = programm + kennung + ".bereit";
  fs::copy_file(programm, neu);
  test::schreibe(d / "ziel", "unberuehrt");
  for (bool verweis : {false, true}) {
    SCOPED_TRACE(verweis ? "a link" : "a folder");
    fs::remove_all(bereit);
    if (verweis)
      fs::create_symlink(d / "ziel", bereit);
    else
      fs::create_directory(bereit);
    pid_t p = starte({"VANTIRO_UPDATE_ZEICHEN=0123", "VANTIRO_UPDATE_VORGAENGER=" + std::to_string(getpid())}, neu);
    EXPECT_EQ(warteAufEnde(p, 30s), 75);
    EXPECT_EQ(lies(d / "ziel"), "unberuehrt");
  }
}

// Two copies of the program at the same path update at the same moment:
// both succeed, one new program file ends up at the path, and nothing but
// the old file is left beside it.
TEST_F(ProgrammUpdate, TwoCopiesUpdatingAtOnceConverge) {
  const std::string alt = lies(programm);
  const std::string neu = alt + std::string(4096, '\0') + "für beide";
  ASSERT_NO_FATAL_FAILURE(bieteAn(neu));
  pid_t erster = pid;
  int port1 = port;
  std::string token1 = token;
  pid = starte();
  auto [port2, token2] = warteAufSeite(2);
  ASSERT_NE(port2, 0);
  for (int i = 0; i < 300 && !status(port2, token2)["update"].GetBool(); ++i) std::this_thread::sleep_for(100ms);
  auto a = std::async(std::launch::async, [&] { return hole(port1, "/api/selbst-update", {{"X-Fenster", token1}}, "POST", "{}"); });
  auto b = std::async(std::launch::async, [&] { return hole(port2, "/api/selbst-update", {{"X-Fenster", token2}}, "POST", "{}"); });
  EXPECT_EQ(trimme(a.get().koerper), R"({"ok":true})");
  EXPECT_EQ(trimme(b.get().koerper), R"({"ok":true})");
  EXPECT_EQ(warteAufEnde(erster, 20s), 0);
  EXPECT_EQ(warteAufEnde(pid, 20s), 0);
  EXPECT_NE(warteAufSeite(4).first, 0) << "both new programs opened their pages";
  EXPECT_TRUE(warteAufDatei(neu)) << "beside it: " << testing::PrintToString(reste());
  for (const auto& zeile : geoeffnet()) EXPECT_EQ(zeile.find("deleted"), std::string::npos) << zeile;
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

// A proxy that wants a login is named as such when connecting, with its
// reason, instead of a failed internet connection.
TEST_F(ProgrammUpdate, AProxyThatWantsALoginIsNamed) {
  // Windows' WinHTTP reports the proxy's 407 as the reply's status; Wine's
  // ends the request with no reply at all (seen here), so only the Linux
  // stand-in shows this.
  if (test::unterWine()) GTEST_SKIP() << "Wine's WinHTTP gives no reply for a proxy's 407";
  test::ConnectProxy proxy(true);
  pid = starte({"http_proxy=" + proxy.adresse(), "https_proxy=" + proxy.adresse(), "no_proxy=", "NO_PROXY="});
  std::tie(port, token) = warteAufSeite(1);
  ASSERT_NE(port, 0) << "the program opened no page";
  auto antwort = hole(port, "/api/verbinden", {{"X-Fenster", token}, {"X-Sprache", "en"}}, "POST", "{}");
  EXPECT_NE(antwort.koerper.find("Your network sends connections through a proxy, and it asks for a login."),
            std::string::npos)
      << antwort.koerper;
  EXPECT_NE(antwort.koerper.find("407"), std::string::npos) << antwort.koerper;
  EXPECT_FALSE(proxy.ziele().empty()) << "not asked through the proxy";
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
  EXPECT_TRUE(warteAufDatei(neu)) << "beside it: " << testing::PrintToString(reste());
}

}  // namespace
}  // namespace vantiro
