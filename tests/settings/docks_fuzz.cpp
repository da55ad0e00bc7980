// libFuzzer target: any settings file content goes through reading, merging
// the program's docks and writing, as each version of OBS reads the file;
// what is written must read back to the same list, foreign entries
// unchanged, and every other line untouched.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/konfig.h"
#include "settings/docks.h"

using namespace vantiro;

namespace {

std::string fremdeJSON(const DockListe& l) {
  DockListe f;
  for (const auto& e : l)
    if (!istUnserDock(e)) f.push_back(e);
  return dockJSON(f);
}

void pruefe(bool ok) {
  if (!ok) std::abort();
}

// One reader of OBS: merge, write where it reads, read back.
void pruefeMit(const Ini& ini, ObsLeser leser) {
  auto alt = LeseDocks(ini, leser);
  std::string dienst(dienstAdresse);
  const std::vector<DockWunsch> wunsch = {{"feed", "Feed \"1\"\\", dienst + "/dock/feed"},
                                          {"chat", "Chat\n<&>", dienst + "/dock/chat?x=1"}};
  DockListe neu = Eintragen(alt.liste, alt.zustand, wunsch);
  pruefe(fremdeJSON(neu) == fremdeJSON(alt.liste));
  // Each wished dock once; existing ones keep their place, so in any order.
  auto unsere = Unsere(neu, DockZustand::ok);
  std::sort(unsere.begin(), unsere.end());
  pruefe(unsere == std::vector<std::string>({"chat", "feed"}));

  Ini geschrieben = ini;
  // A dock line that shares its line with other text is refused, and so is
  // a place OBS would not read (the transaction says why).
  if (!SetzeDocks(geschrieben, neu, leser)) return;
  auto zurueck = iniAusInhalt("user.ini", geschrieben.bytes());
  pruefe(zurueck.has_value());
  ObsFund fund = docksFund(*zurueck, leser);
  if (fund.gestoppt && !fund.wert) return;
  auto gelesen = LeseDocks(*zurueck, leser);
  pruefe(gelesen.zustand == DockZustand::ok);
  pruefe(dockJSON(gelesen.liste) == dockJSON(neu));

  // Apart from the dock line, the document is the one that was read.
  pruefe(fund.zeile >= 0);
  std::vector<std::string> ohne = zurueck->zeilen;
  ohne.erase(ohne.begin() + fund.zeile);
  long j = docksFund(ini, leser).zeile;
  std::vector<std::string> vorher = ini.zeilen;
  if (j >= 0) {
    vorher.erase(vorher.begin() + j);
    pruefe(ohne == vorher);
  } else {
    // The key was added: at most an empty line and a header came with it.
    pruefe(ohne.size() >= vorher.size() && ohne.size() <= vorher.size() + 2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  std::string_view eingabe(reinterpret_cast<const char*>(daten), groesse);
  auto ini = iniAusInhalt("user.ini", eingabe);
  if (!ini) return 0;
  pruefeMit(*ini, ObsLeser::bis29_0);
  pruefeMit(*ini, ObsLeser::ab29_1);
  return 0;
}
