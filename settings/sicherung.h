#pragma once
#include <expected>
#include <string>

#include "core/fehler.h"

namespace vantiro {

// The program's folder for files the user should find: "Vantiro für OBS" in
// the documents, or the folder VANTIRODOCKS_DATEN names. Not created here.
std::string datenOrdner();
std::string sicherungsOrdner();

inline constexpr int sicherungenBehalten = 30;

// Copies the settings file into the backup folder, proves the copy
// byte-identical and returns its path. Nothing is changed on failure.
std::expected<std::string, Fehler> SichereDatei(const std::string& datei);

// Deletes the ".ini" files of the folder whose names sort first until
// `behalten` are left; the file named `schonen` (the backup just made) is
// never one of them.
void raeumeSicherungen(const std::string& ordner, int behalten, const std::string& schonen = "");

std::expected<void, Fehler> StelleWiederHer(const std::string& sicherung, const std::string& datei);

}  // namespace vantiro
