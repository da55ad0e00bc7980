#pragma once
// The program replaces itself with a newer signed release.
#include <chrono>
#include <expected>
#include <string>

#include "core/fehler.h"

namespace vantiro {

// How long the new program has to tell that it runs before the old file goes
// back, and how long a program file held by another process is waited for.
inline constexpr std::chrono::milliseconds updateBereitGrenze = std::chrono::seconds(20);
inline constexpr std::chrono::milliseconds updateGeduld = std::chrono::seconds(15);

// At start, before anything else: removes the ".neu" file that an
// interrupted update left beside the program file, and the ".alt" file of
// the last update (a file still in use stays for a later start). A program
// started by an update keeps ".alt", which its predecessor puts back should
// this start fail; it gets the update's sign, which is "" otherwise.
std::string AufraeumenNachUpdate();

// Tells the predecessor that started this program by an update that the
// program runs and its page answers (nothing without a sign).
std::expected<void, Fehler> BestaetigeUpdate(const std::string& zeichen);

// Downloads the program file at `adresse`, checks it against `pruefsumme`
// (its SHA-256 in hexadecimal digits, of any case), puts it in place of the
// running program file and starts it. On success the new program runs and
// has answered, and this process ends 700 ms later, so that the caller can
// still answer; on failure this program stays in place.
std::expected<void, Fehler> SelbstUpdateVon(const std::string& adresse, const std::string& pruefsumme);

// The same for the program file `programm`, without ending the process: the
// running program file's path is the caller's. `geduld` bounds the wait for
// a program file that another process holds.
std::expected<void, Fehler> tauscheProgramm(const std::string& programm, const std::string& adresse,
                                            const std::string& pruefsumme,
                                            std::chrono::milliseconds geduld = updateGeduld);

}  // namespace vantiro
