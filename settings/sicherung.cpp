#include "settings/sicherung.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/sprache.h"
#include "platform/datei.h"
#include "platform/ordner.h"
#include "platform/pfad.h"
#include "platform/vergleich.h"
#include "platform/zeit.h"

namespace vantiro {

std::string datenOrdner() {
  if (auto d = umgebung("VANTIRODOCKS_DATEN"); d && !d->empty()) return *d;
  // The first documents folder that exists; the usual one when none does.
  auto kandidaten = dokumenteOrdner();
  std::string kandidat = kandidaten.empty() ? verbinde({"", "Documents"}) : kandidaten.front();
  for (const auto& k : kandidaten) {
    if (existiert(k)) {
      kandidat = k;
      break;
    }
  }
  return utf8(pfad(kandidat) / u8"Vantiro für OBS");
}

std::string sicherungsOrdner() { return utf8(pfad(datenOrdner()) / "Sicherungen"); }

namespace {

// A failure to create something in the backup folder: likely a guard's refusal
// where the folder lies in a guarded one (which answers "access denied" or
// "not found"), unless the disk is full or a cloud folder failed.
std::unexpected<Fehler> anlegenFehler(Fehler f, const std::string& ordner) {
  f.verweigert = f.verweigert || (!f.voll && !f.cloud && imGeschuetztenOrdner(ordner));
  return std::unexpected(std::move(f));
}

}  // namespace

std::expected<std::string, Fehler> SichereDatei(const std::string& datei) {
  auto inhalt = leseDatei(datei);
  if (!inhalt) {
    // A refusal here is about the settings file, not the backup folder.
    Fehler f = inhalt.error();
    f.verweigert = false;
    return std::unexpected(f);
  }
  std::string ordner = sicherungsOrdner();
  if (auto r = erstelleOrdner(ordner); !r) return anlegenFehler(r.error(), ordner);

  std::string stamm = utf8(pfad(datei).filename());
  if (stamm.ends_with(".ini")) stamm.resize(stamm.size() - 4);
  LokaleZeit z = jetztLokal();
  char stempel[32];
  std::snprintf(stempel, sizeof stempel, "%04d-%02d-%02d_%02d-%02d-%02d.%03d", z.jahr, z.monat, z.tag, z.stunde,
                z.minute, z.sekunde, z.milli);
  std::string name = stamm + "-" + stempel + ".ini";
  std::string ziel = utf8(pfad(ordner) / pfad(name));

  // Complete under another name first: a backup cut off half-way must never
  // look like one (nor count among those kept).
  if (auto r = schreibeSicher(ziel, *inhalt); !r) return anlegenFehler(r.error(), ordner);
  auto zurueck = leseDatei(ziel);
  if (zurueck && *zurueck == *inhalt) {
    raeumeSicherungen(ordner, sicherungenBehalten, name);
    return ziel;
  }
  (void)loescheDatei(ziel);
  return fehler(zweisprachig("Die Sicherung ließ sich nicht prüfen. Es wurde nichts geändert.",
                             "The backup could not be verified. Nothing was changed."));
}

void raeumeSicherungen(const std::string& ordner, int behalten, const std::string& schonen) {
  auto eintraege = listeOrdner(ordner);
  if (!eintraege) return;
  std::vector<std::string> namen;
  bool geschont = false;
  for (const auto& e : *eintraege) {
    if (e.istOrdner || !e.name.ends_with(".ini")) continue;
    if (!schonen.empty() && e.name == schonen) {
      geschont = true;
      continue;
    }
    namen.push_back(e.name);
  }
  std::sort(namen.begin(), namen.end());
  size_t erlaubt = static_cast<size_t>(std::max(behalten - (geschont ? 1 : 0), 0));
  for (size_t i = 0; namen.size() - i > erlaubt; ++i) (void)loescheDatei(utf8(pfad(ordner) / pfad(namen[i])));
}

std::expected<void, Fehler> StelleWiederHer(const std::string& sicherung, const std::string& datei) {
  auto inhalt = leseDatei(sicherung);
  if (!inhalt) return std::unexpected(inhalt.error());
  return schreibeSicher(datei, *inhalt);
}

}  // namespace vantiro
