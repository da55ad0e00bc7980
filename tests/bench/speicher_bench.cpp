// Memory of the running program under load, through the real local interface:
// 20 set-ups sent at once against an 8 MB user.ini, then 16 clients polling
// the status for 5 s. For each phase it prints the peak resident size, the
// size when the phase's requests are answered and after 2 s at rest (Linux).
#include <algorithm>
#include <atomic>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "core/konfig.h"
#include "obs/installation.h"
#include "platform/pfad.h"
#include "platform/prozess.h"
#include "plugin/release.h"
#include "tests/support/dateien.h"
#include "tests/support/http.h"

using namespace vantiro;

namespace {

// VmRSS or VmHWM from /proc/self/status, in MB.
double mb(const char* feld) {
  std::ifstream f("/proc/self/status");
  std::string zeile;
  while (std::getline(f, zeile))
    if (zeile.rfind(feld, 0) == 0) return std::stod(zeile.substr(zeile.find(':') + 1)) / 1024.0;
  return -1;
}

void spitzeZuruecksetzen() { std::ofstream("/proc/self/clear_refs") << "5"; }

void bericht(const char* phase, double nachAntwort) {
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::printf("%-34s peak %6.1f MB, answered %6.1f MB, after 2 s %6.1f MB\n", phase, mb("VmHWM:"), nachAntwort,
              mb("VmRSS:"));
  std::fflush(stdout);
}

}  // namespace

int main() {
  schuetzeProzess();  // as the program's entry does: how the heap gives memory back
  test::TempOrdner d;
  std::string obs = d / "obs";
  std::filesystem::create_directories(pfad(verbinde({obs, "logs"})));
  test::schreibe(verbinde({obs, "global.ini"}), "[General]\n");
  test::schreibe(verbinde({obs, "user.ini"}), test::grosseUserIni(8'000'000));
  test::schreibe(verbinde({obs, "logs", "a.txt"}), "09:01:10.123: OBS 31.0.2 (64-bit, windows)\n");
  test::setzeUmgebung("VANTIRODOCKS_ORDNER", obs.c_str());
  test::setzeUmgebung("VANTIRODOCKS_PROGRAMM", (d / "kein-programm").c_str());
  test::setzeUmgebung("VANTIRODOCKS_DATEN", (d / "Daten").c_str());
  fetchPluginRelease = [] { return std::optional<PluginStand>(); };
  runningObsProcesses = [] { return std::vector<ProzessInfo>(); };

  App& app = *NeueApp().release();
  app.verbindung = std::make_shared<const Verbindung>(
      Verbindung{"kanal", {{"feed", "Feed", std::string(dienstAdresse) + "/dock/feed"},
                           {"chat", "Chat", std::string(dienstAdresse) + "/dock/chat"}}});
  auto adresse = Starte(app, "0");
  if (!adresse) return 1;
  int port = test::zerlegeAdresse(*adresse).first;
  test::Kopf kopf = {{"X-Fenster", app.token}, {"X-Sprache", "de"}};
  if (auto s = test::hole(port, "/api/stand", kopf); s.status != 200 || s.koerper.find("user.ini") == std::string::npos) {
    std::printf("status: %d %s\n", s.status, s.koerper.c_str());
    return 1;
  }
  std::printf("%-34s %6.1f MB\n", "started, one status answered:", mb("VmRSS:"));

  spitzeZuruecksetzen();
  std::atomic<int> fehlgeschlagen = 0;
  {
    std::vector<std::thread> threads;
    for (int i = 0; i < 20; ++i)
      threads.emplace_back([&] {
        auto a = test::hole(port, "/api/einrichten", kopf, "POST", R"({"docks":["feed","chat"]})");
        if (a.status != 200 || a.koerper.find("\"fertig\"") == std::string::npos) {
          if (!fehlgeschlagen++) std::printf("set-up: %d %s\n", a.status, a.koerper.c_str());
        }
      });
    for (auto& t : threads) t.join();
  }
  bericht("20 set-ups at once:", mb("VmRSS:"));

  spitzeZuruecksetzen();
  {
    std::vector<std::thread> threads;
    auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::atomic<long> anfragen = 0;
    for (int c = 0; c < 16; ++c)
      threads.emplace_back([&] {
        test::Verbindung v(port);
        while (std::chrono::steady_clock::now() < ende) {
          if (v.hole("/api/stand", kopf).status != 200) ++fehlgeschlagen;
          ++anfragen;
        }
      });
    for (auto& t : threads) t.join();
    std::printf("(%ld status answers in 5 s)\n", anfragen.load());
  }
  bericht("16 clients polling the status 5 s:", mb("VmRSS:"));

  // A change to the file: the next polls read it anew.
  test::schreibe(verbinde({obs, "user.ini"}), test::grosseUserIni(8'000'000) + "X=1\n");
  spitzeZuruecksetzen();
  {
    std::vector<std::thread> threads;
    for (int c = 0; c < 16; ++c)
      threads.emplace_back([&] {
        if (test::hole(port, "/api/stand", kopf).status != 200) ++fehlgeschlagen;
      });
    for (auto& t : threads) t.join();
  }
  bericht("16 status at once after a change:", mb("VmRSS:"));

  // The status while set-ups change the file: it never waits behind them.
  spitzeZuruecksetzen();
  {
    std::atomic<bool> fertig = false;
    std::vector<double> dauern;
    std::mutex dauernMu;
    std::vector<std::thread> abfragen;
    for (int c = 0; c < 4; ++c)
      abfragen.emplace_back([&] {
        test::Verbindung v(port);
        while (!fertig) {
          auto los = std::chrono::steady_clock::now();
          if (v.hole("/api/stand", kopf).status != 200) ++fehlgeschlagen;
          double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - los).count();
          std::lock_guard lock(dauernMu);
          dauern.push_back(ms);
        }
      });
    std::vector<std::thread> einrichtungen;
    for (int i = 0; i < 20; ++i)
      einrichtungen.emplace_back([&] {
        auto a = test::hole(port, "/api/einrichten", kopf, "POST", R"({"docks":["feed","chat"]})");
        if (a.status != 200) ++fehlgeschlagen;
      });
    for (auto& t : einrichtungen) t.join();
    fertig = true;
    for (auto& t : abfragen) t.join();
    std::sort(dauern.begin(), dauern.end());
    auto perzentil = [&](double p) { return dauern.empty() ? 0.0 : dauern[static_cast<size_t>(p * (dauern.size() - 1))]; };
    std::printf("(status during 20 set-ups: %zu answers, median %.1f ms, p99 %.1f ms, max %.1f ms)\n", dauern.size(),
                perzentil(0.5), perzentil(0.99), dauern.empty() ? 0.0 : dauern.back());
  }
  bericht("20 set-ups with 4 status clients:", mb("VmRSS:"));
  std::this_thread::sleep_for(std::chrono::seconds(8));
  std::printf("%-34s %6.1f MB\n", "10 s later:", mb("VmRSS:"));
  if (fehlgeschlagen) std::printf("%d requests failed\n", fehlgeschlagen.load());
  std::fflush(stdout);
  std::_Exit(fehlgeschlagen ? 1 : 0);
}
