#include "update/selbst.h"

#include <rapidjson/document.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "core/json.h"
#include "core/konfig.h"
#include "core/jsonlesen.h"
#include "core/sprache.h"
#include "core/text.h"
#include "platform/datei.h"
#include "platform/https.h"
#include "platform/ordner.h"
#include "platform/pfad.h"
#include "platform/prozess.h"
#include "platform/zufall.h"
#include "service/dienst.h"
#include "service/verbindung.h"

namespace vantiro {

namespace {

constexpr size_t maxProgramm = 100 * 1024 * 1024;
constexpr size_t minProgramm = 1024 * 1024;
// Carry the update's sign and the old program's process number to the new one.
constexpr const char* zeichenName = "VANTIRO_UPDATE_ZEICHEN";
constexpr const char* vorgaengerName = "VANTIRO_UPDATE_VORGAENGER";
constexpr size_t kennungLaenge = 16;

std::mutex pfadMu;
std::string pfadBeimStart;

std::string zufallsKennung(size_t bytesAnzahl) {
  unsigned char bytes[16];
  zufallsBytes(bytes, bytesAnzahl);
  return hexText(std::string_view(reinterpret_cast<const char*>(bytes), bytesAnzahl));
}

std::string_view dateiName(std::string_view p) {
  size_t schnitt = p.find_last_of("/\\");
  return schnitt == std::string_view::npos ? p : p.substr(schnitt + 1);
}

// A program file's name split before its ending (".exe", of any case, or
// none): an update's new file keeps that ending, so that it is started as a
// program by its name.
std::pair<std::string_view, std::string_view> stammUndEndung(std::string_view programm) {
  constexpr std::string_view exe = ".exe";
  if (programm.size() > exe.size() && klein(std::string(programm.substr(programm.size() - exe.size()))) == exe)
    return {programm.substr(0, programm.size() - exe.size()), programm.substr(programm.size() - exe.size())};
  return {programm, ""};
}

// The new file and the sign of one attempt: "<stem>.<16 hex>.neu<ending>"
// and "<stem>.<16 hex>.bereit".
std::string neueDatei(const std::string& programm, const std::string& kennung) {
  auto [stamm, endung] = stammUndEndung(programm);
  return std::string(stamm) + "." + kennung + ".neu" + std::string(endung);
}

// The part of an update's new file before ".neu" (and its ending); the
// ending of the program file it belongs to.
std::optional<std::pair<std::string_view, std::string_view>> vorNeu(std::string_view neu) {
  auto [ohne, endung] = stammUndEndung(neu);
  if (!ohne.ends_with(".neu")) return std::nullopt;
  return std::pair{ohne.substr(0, ohne.size() - 4), endung};
}

// The new file of an update → the program's path: "<stem>.<16 hex>.neu.exe"
// → "<stem>.exe", and the name older versions gave it, "<program>.<16 hex>.neu"
// → "<program>"; "" for any other name.
std::string zielVon(std::string_view neu) {
  auto vor = vorNeu(neu);
  if (!vor || vor->first.size() <= 1 + kennungLaenge) return "";
  std::string ziel = std::string(vor->first.substr(0, vor->first.size() - 1 - kennungLaenge)) + std::string(vor->second);
  return updateRest(dateiName(neu), dateiName(ziel)) ? ziel : "";
}

// The sign a predecessor waits for, by the new file's name (older versions
// wait for "<program>.<16 hex>.bereit" beside "<program>.<16 hex>.neu").
std::string bereitFuer(const std::string& neu) {
  auto vor = vorNeu(neu);
  return vor ? std::string(vor->first) + ".bereit" : neu + ".bereit";
}

std::string updateDatei() {
  std::string verbindung = verbindungsDatei();
  return verbindung.empty() ? "" : verbinde({elternOrdner(verbindung), "update.json"});
}

}  // namespace

bool updateRest(std::string_view name, std::string_view programm) {
  auto kennung = [](std::string_view mitte) {
    if (mitte.size() != kennungLaenge + 1 || mitte[0] != '.') return false;
    for (char c : mitte.substr(1))
      if (hexWert(c) < 0 || (c >= 'A' && c <= 'F')) return false;
    return true;
  };
  auto zwischen = [&](std::string_view vorn, std::string_view hinten) {
    return name.size() > vorn.size() + hinten.size() && name.starts_with(vorn) && name.ends_with(hinten) &&
           kennung(name.substr(vorn.size(), name.size() - vorn.size() - hinten.size()));
  };
  auto [stamm, endung] = stammUndEndung(programm);
  std::string neu = ".neu" + std::string(endung);
  // This version's names, then those of older versions.
  return zwischen(stamm, neu) || zwischen(stamm, ".bereit") || zwischen(programm, ".neu") ||
         zwischen(programm, ".bereit");
}

std::string programmPfad() {
  {
    std::lock_guard lock(pfadMu);
    if (!pfadBeimStart.empty()) return pfadBeimStart;
  }
  return eigenesProgramm().value_or("");
}

UpdateStart AufraeumenNachUpdate() {
  UpdateStart s;
  s.zeichen = nimmUmgebungsWert(zeichenName);
  std::string vorgaenger = nimmUmgebungsWert(vorgaengerName);
  auto selbst = eigenesProgramm();
  if (!selbst) return {};
  // Read once: the loader's name stays what it was at start, and another
  // copy's update may replace the file meanwhile.
  merkeEigenesProgramm(*selbst);
  std::string programm = *selbst;
  // An older version swaps first and then starts its successor at the
  // program's path with only the sign: it waits for "<program>.bereit" and
  // puts its ".alt" back should that not come.
  bool frueheresUpdate = !s.zeichen.empty() && vorgaenger.empty();
  if (std::string ziel = zielVon(*selbst); !s.zeichen.empty() && !ziel.empty() && !vorgaenger.empty()) {
    programm = ziel;
    s.neu = *selbst;
    s.vorgaengerEnde = wacheUeberProzess(std::strtol(vorgaenger.c_str(), nullptr, 10));
  } else if (!frueheresUpdate) {
    s = {};
  }
  {
    std::lock_guard lock(pfadMu);
    pfadBeimStart = programm;
  }
  // What interrupted updates left: their new files and signs once they are
  // a while old (a fresh one may belong to another copy's update under way),
  // the names older versions used, and the previous program file.
  std::string ordner = elternOrdner(programm);
  std::string name(dateiName(programm));
  auto vor = std::chrono::system_clock::now() - std::chrono::minutes(10);
  if (auto eintraege = listeOrdner(ordner))
    for (const auto& e : *eintraege)
      if (!e.istOrdner && updateRest(e.name, name) && verbinde({ordner, e.name}) != s.neu)
        (void)loescheWennAelter(verbinde({ordner, e.name}), vor);
  (void)loescheDatei(programm + ".neu");
  if (!frueheresUpdate) {
    (void)loescheDatei(programm + ".bereit");
    (void)loescheDatei(programm + ".alt");
  }
  return s;
}

std::expected<void, Fehler> BestaetigeUpdate(const UpdateStart& s) {
  if (s.zeichen.empty()) return {};
  return schreibeDatei(s.neu.empty() ? programmPfad() + ".bereit" : bereitFuer(s.neu), s.zeichen, {.neu = true});
}

std::expected<void, Fehler> UebernimmProgramm(const UpdateStart& s, std::chrono::milliseconds grenze) {
  if (s.neu.empty()) return {};
  std::string ziel = zielVon(s.neu);
  if (!s.vorgaengerEnde || !s.vorgaengerEnde(grenze))
    return fehler(zweisprachig("Die bisherige Fassung endete nicht; die neue läuft vorerst von hier: ",
                               "The previous version did not end; the new one runs from here for now: ") +
                  s.neu);
  auto r = tauscheAus(s.neu, ziel, ziel + ".alt", updateGeduld);
  // This version then stays beside the program; the old one at its path is
  // not offered it again by itself.
  if (!r) {
    merkeGescheitert({std::string(programmVersion), r.error().text, r.error().grund});
    return r;
  }
  // This process now runs as the program's path: what starts the program
  // again (the elevated helper) starts that file, not the gone new one.
  merkeEigenesProgramm(ziel);
  return r;
}

std::optional<UpdateFehler> gescheitertesUpdate() {
  std::string datei = updateDatei();
  if (datei.empty()) return std::nullopt;
  auto inhalt = leseDatei(datei);
  if (!inhalt) return std::nullopt;
  rapidjson::Document d;
  d.Parse(inhalt->data(), inhalt->size());
  if (d.HasParseError() || !d.IsObject()) return std::nullopt;
  UpdateFehler f{jsonTextOderLeer(d, "version"), jsonTextOderLeer(d, "fehler"), jsonTextOderLeer(d, "grund")};
  if (f.version.empty()) return std::nullopt;
  return f;
}

void merkeGescheitert(const UpdateFehler& f) {
  std::string datei = updateDatei();
  if (datei.empty()) return;
  if (!erstelleOrdner(elternOrdner(datei), true)) return;
  (void)schreibeSicher(datei,
                       JsonObjekt()
                           .feld("version", jsonString(f.version))
                           .feld("fehler", jsonString(f.text))
                           .feld("grund", jsonString(f.grund))
                           .text(),
                       true);
}

Ersetzbar programmErsetzbar() {
  std::string programm = programmPfad();
  if (programm.empty()) return Ersetzbar::gesperrt;
  // The same kind of name an update's new file gets, made and removed again.
  std::string probe = neueDatei(programm, zufallsKennung(kennungLaenge / 2));
  if (!schreibeDatei(probe, "", {.neu = true})) return Ersetzbar::gesperrt;
  (void)loescheDatei(probe);
  return ersetzbar(programm);
}

std::expected<void, Fehler> tauscheProgramm(const std::string& programm, const std::string& adresse,
                                            const std::string& pruefsumme, bool* gestartet) {
  // Held in memory whole, so that nothing is written before it checks out.
  // One byte more than the cap tells a longer file from one of exactly 100 MiB.
  auto r = https({.adresse = adresse,
                  .zeitlimit = std::chrono::seconds(180),
                  .maxBytes = maxProgramm + 1,
                  .stockDauer = std::chrono::seconds(downloadStockSekunden)});
  if (!r) return fehler(zweisprachig("Download fehlgeschlagen", "Download failed"), r.error());
  if (r->status == proxyWillLogin) return std::unexpected(proxyLoginFehler());
  if (r->abbruch == HttpsAbbruch::stockt)
    return fehler(zweisprachig("Der Download der neuen Fassung kam nicht mehr voran. Es wurde nichts ersetzt.",
                               "The download of the new version stopped making progress. Nothing was replaced."));
  std::string& daten = r->koerper;
  bool gekappt = daten.size() > maxProgramm;
  if (gekappt) daten.resize(maxProgramm);  // what lies beyond counts as not read
  if ((!r->ganz && !gekappt) || r->status != 200 || daten.size() < minProgramm || !daten.starts_with(programmKennung()))
    return fehler(zweisprachig("Download unvollständig", "Download incomplete"));
  if (sha256Hex(daten) != klein(pruefsumme))
    return fehler(zweisprachig(
        "Die geladene Datei passt nicht zur Prüfsumme. Aus Sicherheitsgründen wurde nichts ersetzt.",
        "The downloaded file does not match the checksum. For safety nothing was replaced."));

  // The new file runs beside the program file until it has shown that it
  // runs; only then does it take the program's path, so that a kill of this
  // program at any moment leaves the old one in place. Its name is this
  // attempt's own, made exclusively: another copy updating at the same time
  // uses its own, and nothing planted there is written through.
  std::string neu = neueDatei(programm, zufallsKennung(kennungLaenge / 2));
  std::string bereit = bereitFuer(neu);
  // On the disk before it runs: a power cut must not leave a torn program.
  if (auto s = schreibeDatei(neu, daten, {.dauerhaft = true, .ausfuehrbar = true, .neu = true}); !s)
    return fehler(zweisprachig("Die neue Fassung ließ sich nicht neben dieses Programm schreiben. Es wurde nichts ersetzt.",
                               "The new version could not be written beside this program. Nothing was replaced.") +
                      [&] {
                        std::string ursache = schreibUrsache(s.error(), neu);
                        return ursache.empty() ? std::string() : " " + ursache;
                      }(),
                  alsGrund(s.error()));

  std::string zeichen = zufallsKennung(16);
  int code = 0;
  // Visible, in the program's folder, like a program the user starts.
  auto stand = starteBisBereit(
      Kind{.programm = neu,
           .umgebung = {{zeichenName, zeichen}, {vorgaengerName, std::to_string(eigeneProzessNummer())}},
           .arbeitsOrdner = elternOrdner(programm),
           .versteckt = false},
      [&] {
        auto inhalt = leseDatei(bereit);
        return inhalt && *inhalt == zeichen;
      },
      updateBereitGrenze, &code);
  (void)loescheDatei(bereit);
  if (stand && *stand == KindStand::bereit) return {};
  if (gestartet) *gestartet = true;  // it checked out, and does not run here

  std::string grund = !stand ? stand.error()
                      : *stand == KindStand::beendet
                          ? (code == updateCodeOhneZeichen
                                 ? zweisprachig("sie konnte nichts neben sich schreiben (ist der Datenträger voll?)",
                                                "it could not write beside itself (is the disk full?)")
                                 : zweisprachig("sie endete sofort", "it ended at once"))
                          : zweisprachig("sie meldete sich nicht innerhalb von 20 Sekunden",
                                         "it did not answer within 20 seconds");
  // The new file goes again once its process has let go of it.
  if (auto weg = loescheDatei(neu); !weg) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    (void)loescheDatei(neu);
  }
  return fehler(zweisprachig("Die neue Fassung ließ sich nicht starten. Die bisherige Fassung bleibt in Betrieb.",
                             "The new version could not be started. This version stays in use."),
                grund);
}

std::expected<void, Fehler> SelbstUpdateVon(const std::string& adresse, const std::string& pruefsumme,
                                            bool* gestartet) {
  std::string programm = programmPfad();
  if (programm.empty())
    return fehler(zweisprachig("Der Ort dieses Programms ließ sich nicht ermitteln.",
                               "The location of this program could not be found."));
  if (auto s = tauscheProgramm(programm, adresse, pruefsumme, gestartet); !s) return s;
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
