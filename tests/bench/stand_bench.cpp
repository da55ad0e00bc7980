// Status requests through the real local interface: requests per second and
// latency percentiles for one client, then for 8 concurrent clients. Each
// client keeps its connection open, as the page's browser does.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/app.h"
#include "tests/support/http.h"

using namespace vantiro;
using MessUhr = std::chrono::steady_clock;

int main(int argc, char** argv) {
  int anfragen = argc > 1 ? std::atoi(argv[1]) : 4000;
  App& app = *NeueApp().release();
  auto adresse = Starte(app, "0");
  if (!adresse) return 1;
  int port = test::zerlegeAdresse(*adresse).first;
  test::Kopf kopf = {{"X-Fenster", app.token}, {"X-Sprache", "de"}};

  for (int clients : {1, 8}) {
    std::vector<std::vector<double>> zeiten(clients);
    int jeClient = anfragen / clients;
    auto start = MessUhr::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&, c] {
        test::Verbindung v(port);
        v.hole("/api/stand", kopf);  // warm-up: connect
        for (int i = 0; i < jeClient; ++i) {
          auto t0 = MessUhr::now();
          if (v.hole("/api/stand", kopf).status != 200) std::abort();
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
