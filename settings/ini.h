#pragma once
#include <expected>
#include <optional>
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
  bool offenesEnde = false;         // its last line had no line ending (saving adds one)
  // A file with CR line ends (a CR before other text: CR alone, or LF CR):
  // lines are cut where OBS cuts them, at CR LF, LF and CR, and each keeps
  // its own ending, "" for an open last line. Empty for every other file.
  std::vector<std::string> enden;

  // Inserts a line before line `pos` (at the end with zeilen.size()), with
  // the ending of its neighbour where lines keep their own.
  void fuegeEin(size_t pos, std::string zeile);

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

// How a version of OBS reads its settings files. Both read a line as names
// untrimmed after leading blanks and tabs, also break lines at a lone CR,
// read the rest of a header line as a line of its own, skip "#" comments and
// stop reading the file at a "[]" line or a NUL byte. Up to 29.0 section and
// key names match without regard to ASCII letter case and the first of
// duplicate sections and keys wins; from 29.1 names match exactly, sections
// and each section's keys are held in uthash tables, which pick one of
// duplicates by their order in the table (uthashFund); and from 29.1 a name
// without "=" as the file's last bytes is that key with an empty value.
enum class ObsLeser : unsigned char { bis29_0, ab29_1 };

// OBS 29.1 and later keep a file's sections, and each section's keys, in
// uthash tables (uthash 2.3.0 with its SuperFastHash, libobs/util/uthash.h).
// Duplicates share a bucket; a new entry goes to the head of its bucket's
// chain and a look-up takes the first match from the head, so the last
// duplicate wins, until the table grows: each growth moves every chain to new
// buckets in reverse order. Returns the index in `namen`, filled into a table
// in that order, of the entry a look-up of `gesucht` finds, or -1.
long uthashFund(const std::vector<std::string_view>& namen, std::string_view gesucht);

// What that OBS reads of a key, and where.
struct ObsFund {
  std::optional<std::string> wert;  // the raw value; nothing when OBS reads no such key
  long zeile = -1;                  // the document's line with the key line OBS reads
  bool ganzeZeile = false;          // that key line is the document's whole line
  long einfuegen = -1;  // without the key: where a new key line would land in the section OBS reads; -1 without one
  bool gestoppt = false;            // OBS stops reading before the document's end
};
ObsFund obsFinde(const Ini& ini, ObsLeser leser, std::string_view abschnitt, std::string_view schluessel);

// Sets the key where that OBS reads it, as Setze does, but without touching
// any other line; false when the key line OBS reads shares its line with
// other text, or its section leaves no line to add it in.
bool SetzeFuerObs(Ini& ini, ObsLeser leser, std::string_view abschnitt, std::string_view schluessel, std::string_view wert);

// The document of the given file content; fails for a line over maxZeile, so
// that a shortened document can never be saved over the file.
std::expected<Ini, Fehler> iniAusInhalt(std::string pfad, std::string_view inhalt);


}  // namespace vantiro
