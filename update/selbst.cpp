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
#include "platform/zufall.h"

namespace vantiro {

namespace {

constexpr size_t maxProgramm = 100 * 1024 * 1024;
constexpr size_t minProgramm = 1024 * 1024;
// Carries the update's sign to the new program.
constexpr const char* zeichenName = "VANTIRO_UPDATE_ZEICHEN";

}  // namespace

std::string AufraeumenNachUpdate() {
  std::string zeichen = nimmUmgebungsWert(zeichenName);
  if (auto selbst = eigenesProgramm()) {
    (void)loescheDatei(*selbst + ".neu");
    if (zeichen.empty()) {
      (void)loescheDatei(*selbst + ".alt");
      (void)loescheDatei(*selbst + ".bereit");
    }
  }
  return zeichen;
}

std::expected<void, Fehler> BestaetigeUpdate(const std::string& zeichen) {
  if (zeichen.empty()) return {};
  auto selbst = eigenesProgramm();
  if (!selbst)
    return fehler(zweisprachig("Der Ort dieses Programms ließ sich nicht ermitteln.",
                               "The location of this program could not be found."));
  // Whole or not at all: the predecessor reads it while it waits.
  return schreibeSicher(*selbst + ".bereit", zeichen);
}

std::expected<void, Fehler> tauscheProgramm(const std::string& programm, const std::string& adresse,
                                            const std::string& pruefsumme, std::chrono::milliseconds geduld) {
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

  std::string neu = programm + ".neu", alt = programm + ".alt", bereit = programm + ".bereit";
  // On the disk before the swap: a power cut must not leave an empty program.
  if (auto s = schreibeDatei(neu, daten, {.dauerhaft = true, .ausfuehrbar = true}); !s) return std::unexpected(s.error());
  if (auto s = tauscheAus(neu, programm, alt, geduld); !s) {
    if (existiert(programm)) {
      (void)loescheDatei(neu);
      return std::unexpected(s.error());
    }
    // The old file could not go back: say where it lies.
    return fehler(zweisprachig("Die neue Fassung ließ sich nicht einsetzen, und die bisherige ließ sich nicht "
                               "zurücklegen. Sie liegt hier: ",
                               "The new version could not be put in place, and the previous one could not be put "
                               "back. It lies here: ") +
                      alt,
                  s.error().grund);
  }

  // The new program says it runs by writing the sign it was given beside
  // itself; until then this one stays, ready to go back.
  unsigned char bytes[16];
  zufallsBytes(bytes, sizeof bytes);
  std::string zeichen = hexText(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
  (void)loescheDatei(bereit);
  // Visible, in its own folder, like a program the user starts.
  auto stand = starteBisBereit(
      Kind{.programm = programm, .umgebung = {{zeichenName, zeichen}}, .arbeitsOrdner = elternOrdner(programm),
           .versteckt = false},
      [&] {
        auto inhalt = leseDatei(bereit);
        return inhalt && *inhalt == zeichen;
      },
      updateBereitGrenze);
  (void)loescheDatei(bereit);
  if (stand && *stand == KindStand::bereit) return {};

  std::string grund = !stand                               ? stand.error()
                      : *stand == KindStand::beendet       ? zweisprachig("sie endete sofort", "it ended at once")
                                                           : zweisprachig("sie meldete sich nicht innerhalb von 20 Sekunden",
                                                                          "it did not answer within 20 seconds");
  // The old file goes back over the new one; this program stays in use.
  if (auto z = ersetzeDatei(alt, programm, geduld); !z)
    return fehler(zweisprachig("Die neue Fassung ließ sich nicht starten, und die bisherige ließ sich nicht "
                               "zurücklegen. Sie liegt hier: ",
                               "The new version could not be started, and the previous one could not be put "
                               "back. It lies here: ") +
                      alt,
                  grund);
  return fehler(zweisprachig("Die neue Fassung ließ sich nicht starten. Die bisherige Fassung bleibt in Betrieb.",
                             "The new version could not be started. This version stays in use."),
                grund);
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
