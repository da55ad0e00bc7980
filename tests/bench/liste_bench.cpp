// Cost of one status poll's installation list (one installed and two portable
// OBS), and the portable search over a large generated tree: how many folders
// it tests within its 4 s budget and how late after the budget it returns.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "targets/liste.h"
#include "obs/portable.h"
#include "platform/pfad.h"
#include "tests/support/dateien.h"
#include "tests/support/obs_baum.h"

using namespace vantiro;
using Uhr = std::chrono::steady_clock;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
  int runden = argc > 1 ? std::atoi(argv[1]) : 200;
  test::TempOrdner d;
  std::string docks =
      "[BasicWindow]\nExtraBrowserDocks=[{\"title\": \"A\", \"url\": \"https://a.example\", \"uuid\": \"1\"}]\n";
  std::string installiert = verbinde({d.pfad, "Roaming", "obs-studio"});
  fs::create_directories(pfad(installiert));
  test::schreibe(verbinde({installiert, "global.ini"}), "[General]\nLastVersion=1\n");
  test::schreibe(verbinde({installiert, "user.ini"}), docks);
  test::setzeUmgebung("VANTIRODOCKS_ORDNER", installiert.c_str());
  test::setzeUmgebung("VANTIRODOCKS_PROGRAMM", verbinde({d.pfad, "Programme", "obs-studio"}).c_str());
  std::vector<std::string> zusatz;
  for (const char* name : {"OBS 1", "OBS 2"}) {
    std::string w = test::portablesObs(verbinde({d.pfad, name}));
    test::schreibe(verbinde({w, "config", "obs-studio", "user.ini"}), docks);
    zusatz.push_back(w);
  }
  std::vector<double> zeiten;
  for (int i = 0; i < runden; ++i) {
    auto t0 = Uhr::now();
    auto liste = FindeInstallationen(zusatz);
    zeiten.push_back(std::chrono::duration<double, std::milli>(Uhr::now() - t0).count());
    if (liste.size() != 3) return 1;
  }
  std::sort(zeiten.begin(), zeiten.end());
  std::printf("FindeInstallationen, 1 installed + 2 portable: median %.2f ms, p90 %.2f ms over %d calls\n",
              zeiten[zeiten.size() / 2], zeiten[zeiten.size() * 9 / 10], runden);

  // 38 folders on each of three levels: 38 + 38^2 + 38^3 = 56,316 folders.
  std::string baum = verbinde({d.pfad, "Baum"});
  auto t0 = Uhr::now();
  for (int a = 0; a < 38; ++a)
    for (int b = 0; b < 38; ++b)
      for (int c = 0; c < 38; ++c)
        fs::create_directories(pfad(verbinde({baum, "a" + std::to_string(a), "b" + std::to_string(b), "c" + std::to_string(c)})));
  std::printf("tree of 56316 folders made in %.1f s\n", std::chrono::duration<double>(Uhr::now() - t0).count());
  for (double budget : {4.0, 0.05}) {
    size_t besucht = 0;
    auto start = Uhr::now();
    auto dauer = std::chrono::duration_cast<Uhr::duration>(std::chrono::duration<double>(budget));
    suchePortable({baum}, dauer, &besucht);
    double sekunden = std::chrono::duration<double>(Uhr::now() - start).count();
    std::printf("suchePortable, budget %.2f s: %zu folders tested, returned after %.3f s (%+.3f s past the budget)\n",
                budget, besucht, sekunden, sekunden - budget);
  }
  return 0;
}
