#pragma once
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/fehler.h"

namespace vantiro {

// An OBS settings file as its lines. Lines are bytes, never re-encoded; a
// value is the raw text after the first "=" of its line. Only the lines that
// Setze touches change.
struct Ini {
  std::string Pfad;
  std::vector<std::string> zeilen;  // without their line endings
  bool bom = false;                 // the file began with EF BB BF
  bool crlf = false;                // the file contained CR LF somewhere

  // Index of the line holding the key in the section, or -1.
  long zeile(std::string_view abschnitt, std::string_view schluessel) const;
  std::string Wert(std::string_view abschnitt, std::string_view schluessel) const;
  void Setze(std::string_view abschnitt, std::string_view schluessel, std::string_view wert);
  std::string bytes() const;
  std::expected<void, Fehler> Speichern() const;
};

// The longest line, line ending included, that a settings file may hold.
inline constexpr size_t maxZeile = 16 * 1024 * 1024;

std::expected<Ini, Fehler> LeseIni(const std::string& pfad);

// OBS's escaping of a value: backslash, carriage return and line feed as
// "\\", "\r" and "\n"; other backslashes stay as they are when read.
std::string iniMaskieren(std::string_view s);
std::string iniDemaskieren(std::string_view s);

// The document of the given file content; fails for a line over maxZeile, so
// that a shortened document can never be saved over the file.
std::expected<Ini, Fehler> iniAusInhalt(std::string pfad, std::string_view inhalt);


}  // namespace vantiro
