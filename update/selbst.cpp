#include "update/selbst.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "core/sprache.h"
#include "core/text.h"
#include "platform/datei.h"
#include "platform/https.h"
#include "platform/ordner.h"
#include "platform/pfad.h"
#include "platform/prozess.h"

namespace vantiro {

namespace {

constexpr size_t maxProgramm = 100 * 1024 * 1024;
constexpr size_t minProgramm = 1024 * 1024;

}  // namespace

void AufraeumenNachUpdate() {
  if (auto selbst = eigenesProgramm()) (void)loescheDatei(*selbst + ".alt");
}

std::expected<void, Fehler> tauscheProgramm(const std::string& programm, const std::string& adresse,
                                            const std::string& pruefsumme, const Umbenennen& umbenennen) {
  // Held in memory whole, so that nothing is written before it checks out.
  // One byte more than the cap tells a longer file from one of exactly 100 MiB.
  auto r = https({.adresse = adresse, .zeitlimit = std::chrono::seconds(180), .maxBytes = maxProgramm + 1});
  if (!r) return fehler(zweisprachig("Download fehlgeschlagen", "Download failed"), r.error());
  std::string& daten = r->koerper;
  bool gekappt = daten.size() > maxProgramm;
  if (gekappt) daten.resize(maxProgramm);  // what lies beyond counts as not read
  if ((!r->ganz && !gekappt) || r->status != 200 || daten.size() < minProgramm || !daten.starts_with(programmKennung()))
    return fehler(zweisprachig("Download unvollständig", "Download incomplete"));
  if (sha256Hex(daten) != klein(pruefsumme))
    return fehler(zweisprachig(
        "Die geladene Datei passt nicht zur Prüfsumme. Aus Sicherheitsgründen wurde nichts ersetzt.",
        "The downloaded file does not match the checksum. For safety nothing was replaced."));

  std::string neu = programm + ".neu", alt = programm + ".alt";
  // On the disk before the renames: a power cut must not leave an empty program.
  if (auto s = schreibeDatei(neu, daten, {.dauerhaft = true, .ausfuehrbar = true}); !s) return std::unexpected(s.error());
  (void)loescheDatei(alt);
  if (auto s = umbenennen(programm, alt); !s) {
    (void)loescheDatei(neu);
    return std::unexpected(s.error());
  }
  if (auto s = umbenennen(neu, programm); !s) {
    (void)umbenennen(alt, programm);
    return std::unexpected(s.error());
  }
  // Visible, in its own folder, like a program the user starts.
  if (auto s = starte(Kind{.programm = programm, .arbeitsOrdner = elternOrdner(programm), .versteckt = false}); !s)
    return fehler(zweisprachig("Die neue Fassung ist installiert, ließ sich aber nicht starten. Starte das Programm "
                               "bitte selbst neu.",
                               "The new version is installed but could not be started. Please start the program "
                               "again yourself."),
                  s.error());
  return {};
}

std::expected<void, Fehler> SelbstUpdateVon(const std::string& adresse, const std::string& pruefsumme) {
  auto programm = eigenesProgramm();
  if (!programm)
    return fehler(zweisprachig("Der Ort dieses Programms ließ sich nicht ermitteln.",
                               "The location of this program could not be found."));
  if (auto s = tauscheProgramm(*programm, adresse, pruefsumme); !s) return s;
  // The request still answers the page; then the new program takes over.
  auto ende = [] {
    std::fflush(nullptr);
    std::_Exit(0);
  };
  try {
    std::thread([ende] {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      ende();
    }).detach();
  } catch (const std::system_error&) {
    ende();  // the new program runs already: this one must not stay beside it
  }
  return {};
}

}  // namespace vantiro
