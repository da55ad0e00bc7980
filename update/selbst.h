#pragma once
// The program replaces itself with a newer signed release.
#include <expected>
#include <functional>
#include <string>

#include "core/fehler.h"
#include "platform/datei.h"

namespace vantiro {

// Removes the ".alt" file that an update left beside the program file. A
// file still in use by the previous process stays for a later start.
void AufraeumenNachUpdate();

// Downloads the program file at `adresse`, checks it against `pruefsumme`
// (its SHA-256 in hexadecimal digits, of any case), puts it in place of the
// running program file and starts it. On success this process ends 700 ms
// later, so that the caller can still answer.
std::expected<void, Fehler> SelbstUpdateVon(const std::string& adresse, const std::string& pruefsumme);

// The same for the program file `programm`, without ending the process: the
// running program file's path is the caller's. `umbenennen` moves a file over
// another (the system's rename; tests make it fail).
using Umbenennen = std::function<std::expected<void, Fehler>(const std::string& von, const std::string& nach)>;
std::expected<void, Fehler> tauscheProgramm(const std::string& programm, const std::string& adresse,
                                            const std::string& pruefsumme, const Umbenennen& umbenennen = ersetzeDatei);

}  // namespace vantiro
