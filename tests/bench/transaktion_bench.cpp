// The set-up transaction on a 2 MB user.ini with 200 foreign docks (read,
// merge, back up, write, read back and compare) against reading and writing
// the same file alone, so that the cost of the safety steps shows as a ratio.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "core/konfig.h"
#include "platform/pfad.h"
#include "settings/sicherung.h"
#include "settings/transaktion.h"
#include "tests/support/dateien.h"

using namespace vantiro;

namespace {

struct Aufbau {
  test::TempOrdner d;
  std::string datei = d / "user.ini";
  Aufbau() {
    test::setzeUmgebung("VANTIRODOCKS_DATEN", (d / "Vantiro für OBS").c_str());
    test::schreibe(datei, test::grosseUserIni(2'000'000));
  }
};

const std::vector<DockWunsch> wunsch = {{"feed", "Feed", std::string(dienstAdresse) + "/dock/feed"},
                                        {"chat", "Chat", std::string(dienstAdresse) + "/dock/chat"}};

void Transaktion(benchmark::State& state) {
  Aufbau a;
  Installation ziel{.Datei = a.datei};
  for (auto _ : state) {
    auto r = schreibeDocks([](const DockListe& l, DockZustand z) { return Eintragen(l, z, wunsch); }, ziel);
    if (!r) state.SkipWithError(r.error().text.c_str());
  }
}
BENCHMARK(Transaktion)->Unit(benchmark::kMillisecond);

void NurIniLesenUndSchreiben(benchmark::State& state) {
  Aufbau a;
  for (auto _ : state) {
    auto ini = LeseIni(a.datei);
    ini->Setze("BasicWindow", "X", "1");
    if (!ini->Speichern()) state.SkipWithError("save");
  }
}
BENCHMARK(NurIniLesenUndSchreiben)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
