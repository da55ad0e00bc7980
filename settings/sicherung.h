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

// Thins out the backups of the same settings file's stem as `schonen` (the
// backup just made, which stays), oldest first by their time stamp and
// counter, until `behalten` are left. The first backup of each settings file
// (the file before this program changed it) is never one of them.
void raeumeSicherungen(const std::string& ordner, int behalten, const std::string& schonen = "");

// Once the program is removed from an OBS, the first backup of its settings
// file is thinned out like any other.
void GibErsteSicherungFrei(const std::string& datei);

std::expected<void, Fehler> StelleWiederHer(const std::string& sicherung, const std::string& datei);

}  // namespace vantiro
