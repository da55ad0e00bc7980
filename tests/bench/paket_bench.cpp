// A whole set-up request by the docks way through the local interface, OBS
// not running; the plugin release is not asked for (the service is not part
// of this measurement).
//
// Installing a 20 MB plugin package of 200 members (plane, then
// InstallierePlugin: the member checks, CRC and length while reading, the
// file list) against a plain libzip extraction of the same package, so that
// the cost of the checks shows as a ratio. Each run starts without a plugin.
#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>

#include "app/app.h"
#include "core/konfig.h"
#include "platform/pfad.h"
#include "plugin/release.h"
#include "service/verbindung.h"
#include "tests/support/http.h"
#include "plugin/orte.h"
#include "plugin/paket.h"
#include "tests/support/dateien.h"
#include "tests/support/zip.h"

using namespace vantiro;

namespace {

// 200 members of 100 kB each, half of them compressible text.
const std::string& paket() {
  static const std::string bytes = [] {
    std::vector<test::Mitglied> m = {{"vantiro/bin/64bit/vantiro.dll", std::string(100000, 'M'), 0100644, true}};
    unsigned zustand = 1;
    for (int i = 1; i < 200; ++i) {
      std::string inhalt(100000, '\0');
      for (auto& c : inhalt) {
        zustand = zustand * 1103515245 + 12345;
        c = i % 2 ? static_cast<char>(zustand >> 24) : static_cast<char>('a' + (zustand >> 28));
      }
      m.push_back({"vantiro/data/teil" + std::to_string(i / 20) + "/datei" + std::to_string(i) + ".bin", inhalt, 0100644, true});
    }
    return test::zipAus(m);
  }();
  return bytes;
}

void Installieren(benchmark::State& state) {
  paket();  // made before the clock runs
  test::TempOrdner d;
  Installation i{.Art = InstallationsArt::portable, .Programm = d / "OBS"};
  for (auto _ : state) {
    auto lauf = InstallierePlugin(paket(), "1.0.0", i);
    if (lauf.fehler) state.SkipWithError(lauf.fehler->text.c_str());
    state.PauseTiming();
    std::filesystem::remove_all(pfad(d / "OBS"));
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * paket().size()));
}
BENCHMARK(Installieren)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same members to the same places, with no checks beyond libzip's own.
void NurEntpacken(benchmark::State& state) {
  paket();
  test::TempOrdner d;
  for (auto _ : state) {
    zip_error_t e;
    zip_source_t* q = zip_source_buffer_create(paket().data(), paket().size(), 0, &e);
    zip_t* za = zip_open_from_source(q, ZIP_RDONLY, &e);
    std::string puffer;
    for (zip_int64_t n = 0; n < zip_get_num_entries(za, 0); ++n) {
      zip_stat_t st;
      zip_stat_index(za, static_cast<zip_uint64_t>(n), 0, &st);
      std::filesystem::path ziel = pfad(d / "OBS") / st.name;
      std::filesystem::create_directories(ziel.parent_path());
      puffer.resize(st.size);
      zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(n), 0);
      zip_fread(f, puffer.data(), puffer.size());
      zip_fclose(f);
      FILE* aus = std::fopen(ziel.c_str(), "wb");
      std::fwrite(puffer.data(), 1, puffer.size(), aus);
      std::fclose(aus);
    }
    zip_discard(za);
    state.PauseTiming();
    std::filesystem::remove_all(pfad(d / "OBS"));
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * paket().size()));
}
BENCHMARK(NurEntpacken)->Unit(benchmark::kMillisecond)->UseRealTime();

void EinrichtenDocksWeg(benchmark::State& state) {
  test::TempOrdner d;
  std::filesystem::create_directories(pfad(d / "AppData/obs-studio/logs"));
  std::filesystem::create_directories(pfad(d / "Programme/obs-studio/bin/64bit"));
  test::schreibe(d / "AppData/obs-studio/global.ini", "[General]\n");
  test::schreibe(d / "AppData/obs-studio/user.ini", "[BasicWindow]\nExtraBrowserDocks=[]\n");
  test::schreibe(d / "AppData/obs-studio/logs/a.txt", "09:01:10.123: OBS 31.0.2 (64-bit, windows)\n");
  test::setzeUmgebung("VANTIRODOCKS_ORDNER", (d / "AppData/obs-studio").c_str());
  test::setzeUmgebung("VANTIRODOCKS_PROGRAMM", (d / "Programme/obs-studio").c_str());
  test::setzeUmgebung("VANTIRODOCKS_DATEN", (d / "Daten").c_str());
  test::setzeUmgebung("VANTIRODOCKS_KONFIG", (d / "konfig").c_str());
  std::string dienst(dienstAdresse);
  (void)MerkeVerbindung(Verbindung{"kanal", {{"feed", "Feed", dienst + "/dock/feed"}, {"chat", "Chat", dienst + "/dock/chat"}}});
  fetchPluginRelease = [] { return std::optional<PluginStand>(); };
  static App& app = *NeueApp().release();  // serves until the process ends
  static auto adresse = Starte(app, "0");
  if (!adresse) return state.SkipWithError("no server");
  int port = test::zerlegeAdresse(*adresse).first;
  test::Kopf kopf = {{"X-Fenster", app.token}, {"X-Sprache", "de"}};
  for (auto _ : state) {
    auto r = test::hole(port, "/api/einrichten", kopf, "POST", R"({"docks":["feed","chat"]})");
    if (r.status != 200 || r.koerper.find("\"weg\":\"docks\"") == std::string::npos) state.SkipWithError(r.koerper.c_str());
  }
}
BENCHMARK(EinrichtenDocksWeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
