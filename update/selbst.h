#pragma once
// The program replaces itself with a newer signed release.
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "core/fehler.h"
#include "platform/datei.h"

namespace vantiro {

// How long the new program has to tell that it runs before it is ended and
// this one stays, how long a program file held by another process is waited
// for, and how long a new program waits for its predecessor to end before it
// takes over the program's path.
inline constexpr std::chrono::milliseconds updateBereitGrenze = std::chrono::seconds(20);
inline constexpr std::chrono::milliseconds updateGeduld = std::chrono::seconds(15);
inline constexpr std::chrono::milliseconds updateUebernahmeGrenze = std::chrono::minutes(3);

// How this program was started: by the user, or as the new file of an update,
// which runs beside the program's path until it has shown that it runs.
struct UpdateStart {
  std::string zeichen;  // the sign to write once the page answers; "" for a normal start
  std::string neu;      // this file, beside the program's path
  // Whether the old program has ended within a bound; watched from the start
  // on, while the old program surely waits for the sign.
  std::function<bool(std::chrono::milliseconds)> vorgaengerEnde;
};

// At start, before anything else: notes the program's path, removes the new
// files that interrupted updates left beside it and the ".alt" file of the
// last update (a file still in use stays for a later start). A program that
// an update started keeps its own file and learns the path it takes over.
UpdateStart AufraeumenNachUpdate();

// The path of the program file as it was at start, or the path a new program
// takes over: another copy's update may have replaced the file meanwhile.
std::string programmPfad();

inline constexpr int updateCodeOhneZeichen = 75;

// Tells the predecessor that this program runs and its page answers: the
// sign in a file of its own beside the program, made exclusively and never
// through a link. Nothing without a sign.
std::expected<void, Fehler> BestaetigeUpdate(const UpdateStart& s);

// After the confirmation: waits for the predecessor to end (bounded), then
// puts this file in place of the program's path in one step, keeping the old
// one as ".alt". Until then the old file stays at the path, so a kill of
// either program at any moment leaves a program there.
std::expected<void, Fehler> UebernimmProgramm(const UpdateStart& s,
                                              std::chrono::milliseconds grenze = updateUebernahmeGrenze);

// An update that checked out but did not take over, kept so that it is not
// tried again by itself.
struct UpdateFehler {
  std::string version, text, grund;
};
std::optional<UpdateFehler> gescheitertesUpdate();
void merkeGescheitert(const UpdateFehler& f);

// Whether the program can replace its own file: a new file can be made
// beside it, and the program file itself can be renamed away (a program in a
// folder the user may not change, or marked read-only, cannot update itself).
Ersetzbar programmErsetzbar();

// Downloads the program file at `adresse`, checks it against `pruefsumme`
// (its SHA-256 in hexadecimal digits, of any case), starts it beside the
// running program file and waits until it answers. On success the new
// program runs and takes over the path once this process has ended, which
// happens 700 ms later, so that the caller can still answer; on failure this
// program stays in place and nothing is left beside it.
// `gestartet` tells after a failure whether the new file checked out and its
// start was tried (it does not run here).
std::expected<void, Fehler> SelbstUpdateVon(const std::string& adresse, const std::string& pruefsumme,
                                            bool* gestartet = nullptr);

// The same for the program file `programm`, without ending the process; the
// exit code a new program gives when it cannot write its sign.
std::expected<void, Fehler> tauscheProgramm(const std::string& programm, const std::string& adresse,
                                            const std::string& pruefsumme, bool* gestartet = nullptr);

// The names an update puts beside the program `programm`: the new file and
// the sign file of one attempt (with its own random part, so two copies of
// the program updating at once never share one).
bool updateRest(std::string_view name, std::string_view programm);

}  // namespace vantiro
