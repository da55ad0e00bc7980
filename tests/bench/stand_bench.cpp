// Status requests through the real local interface, against a sample OBS
// (settings files with docks, ten logs) and the real process snapshot.
//
// First the status beside its floor, in one run: the server's cheapest
// token-checked answer (/api/abbrechen with nothing to cancel) plus what a
// poll cannot do without (one process snapshot, the settings files' stamps,
// the newest log's name and banner). Then a profile of the status's parts,
// called in-process, and the status under load: one client, then 8
// concurrent clients, each keeping its connection open as the page does.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "app/app.h"
#include "core/konfig.h"
#include "obs/installation.h"
#include "platform/datei.h"
#include "platform/pfad.h"
#include "targets/liste.h"
#include "tests/support/dateien.h"
#include "tests/support/http.h"

using namespace vantiro;
using MessUhr = std::chrono::steady_clock;

namespace {

struct Werte {
  double p50, p99;
};

void zeile(const char* was, Werte w) { std::printf("  %-44s p50 %7.0f us  p99 %7.0f us\n", was, w.p50, w.p99); }

}  // namespace

int main(int argc, char** argv) {
  int anfragen = argc > 1 ? std::atoi(argv[1]) : 4000;
  test::TempOrdner d;
  std::string obs = d / "obs";
  std::filesystem::create_directories(pfad(verbinde({obs, "logs"})));
  test::schreibe(verbinde({obs, "global.ini"}), "[General]\nPre19Defaults=false\n");
  test::schreibe(verbinde({obs, "user.ini"}), test::grosseUserIni(60'000));
  for (int i = 0; i < 10; ++i)
    test::schreibe(verbinde({obs, "logs", "2026-12-0" + std::to_string(i) + " 10-00-00.txt"}),
                   "09:01:10.123: OBS 31.0.2 (64-bit, windows)\n" + std::string(100'000, 'x') + "\n");
  // As on a streamer's PC, OBS wrote them long ago: no read is taken for a
  // file that may still change within its clock's tick.
  for (const auto& e : std::filesystem::recursive_directory_iterator(pfad(obs)))
    std::filesystem::last_write_time(e.path(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  test::setzeUmgebung("VANTIRODOCKS_ORDNER", obs.c_str());
  test::setzeUmgebung("VANTIRODOCKS_PROGRAMM", (d / "kein-programm").c_str());
  test::setzeUmgebung("VANTIRODOCKS_DATEN", (d / "Daten").c_str());

  App& app = *NeueApp().release();
  app.verbindung = std::make_shared<const Verbindung>(
      Verbindung{"kanal", {{"feed", "Feed", std::string(dienstAdresse) + "/dock/feed"},
                           {"chat", "Chat", std::string(dienstAdresse) + "/dock/chat"}}});
  auto adresse = Starte(app, "0");
  if (!adresse) return 1;
  int port = test::zerlegeAdresse(*adresse).first;
  test::Kopf kopfZeilen = {{"X-Fenster", app.token}, {"X-Sprache", "de"}};
  if (auto s = test::hole(port, "/api/stand", kopfZeilen); s.status != 200 || s.koerper.find("user.ini") == std::string::npos) {
    std::printf("status: %d %s\n", s.status, s.koerper.c_str());
    return 1;
  }

  // The search for portable OBS folders runs at start: measure after it.
  while (test::hole(port, "/api/stand", kopfZeilen).koerper.find("\"sucheFertig\":true") == std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

  int n = std::max(200, anfragen / 4);
  std::string user = verbinde({obs, "user.ini"}), global = verbinde({obs, "global.ini"});
  std::string logs = verbinde({obs, "logs"});
  test::Verbindung v(port);
  // Taken in turn, so that a busy moment of the machine falls on all alike.
  std::vector<std::function<void()>> teile = {
      [&] {
        if (v.hole("/api/stand", kopfZeilen).status != 200) std::abort();
      },
      [&] {
        if (v.hole("/api/abbrechen", kopfZeilen, "POST", "{}").status != 200) std::abort();
      },
      [] { (void)runningObsProcesses(); },
      [&] {
        (void)dateiStempel(global);
        (void)dateiStempel(user);
        (void)kopf(neuesteDatei(logs, ".txt"), 4096);
      },
      [] { (void)FindeInstallationen({}); },
  };
  std::vector<std::vector<double>> zeiten(teile.size());
  for (int i = 0; i < n; ++i)
    for (size_t t = 0; t < teile.size(); ++t) {
      auto t0 = MessUhr::now();
      teile[t]();
      zeiten[t].push_back(std::chrono::duration<double, std::micro>(MessUhr::now() - t0).count());
    }
  auto werte = [&](size_t t) {
    auto& z = zeiten[t];
    std::sort(z.begin(), z.end());
    return Werte{z[z.size() / 2], z[static_cast<size_t>(0.99 * (z.size() - 1))]};
  };
  Werte status = werte(0), billig = werte(1), schnappschuss = werte(2), dateien = werte(3), liste = werte(4);
  std::printf("status beside its floor (%d requests each, one client):\n", n);
  zeile("status (/api/stand)", status);
  zeile("cheapest token-checked answer (/api/abbrechen)", billig);
  zeile("one process snapshot", schnappschuss);
  zeile("stamps of both files, newest log's banner", dateien);
  double boden = billig.p50 + schnappschuss.p50 + dateien.p50;
  std::printf("  floor p50 %.0f us; status / floor = %.2f\n", boden, status.p50 / boden);
  std::printf("profile, in-process:\n");
  zeile("installation list (FindeInstallationen)", liste);

  for (int clients : {1, 8}) {
    std::vector<std::vector<double>> zeiten(clients);
    int jeClient = anfragen / clients;
    auto start = MessUhr::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&, c] {
        test::Verbindung v(port);
        v.hole("/api/stand", kopfZeilen);  // warm-up: connect
        for (int i = 0; i < jeClient; ++i) {
          auto t0 = MessUhr::now();
          if (v.hole("/api/stand", kopfZeilen).status != 200) std::abort();
          zeiten[c].push_back(std::chrono::duration<double, std::micro>(MessUhr::now() - t0).count());
        }
      });
    }
    for (auto& t : threads) t.join();
    double sekunden = std::chrono::duration<double>(MessUhr::now() - start).count();
    std::vector<double> alle;
    for (auto& z : zeiten) alle.insert(alle.end(), z.begin(), z.end());
    std::sort(alle.begin(), alle.end());
    auto perzentil = [&](double p) { return alle[static_cast<size_t>(p * (alle.size() - 1))]; };
    std::printf("%d client(s): %zu requests, %.0f req/s, p50 %.0f us, p99 %.0f us, max %.0f us\n", clients,
                alle.size(), alle.size() / sekunden, perzentil(0.50), perzentil(0.99), alle.back());
  }
  std::fflush(stdout);
  std::_Exit(0);
}
