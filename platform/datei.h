#pragma once
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fehler.h"

namespace vantiro {

// File operations on UTF-8 paths. An error's sentence names the step and the
// path; its `grund` holds the system's reason. Callers that talk to the user
// replace the sentence with their own message where they have one.
// A path that is no regular file (a pipe, a device, a folder) cannot be read:
// it is refused before anything could block.
std::expected<std::string, Fehler> leseDatei(const std::string& pfad);

// How a file is written: `privat` gives 0600 where modes exist (only the user
// may read it) instead of 0644, `ausfuehrbar` 0755 (a program file);
// `dauerhaft` waits until the content is on the disk, for a file that
// something else relies on surviving a power cut.
// `neu` creates the file only where nothing has its name yet, and never
// through a link planted there.
struct Schreibart {
  bool privat = false;
  bool dauerhaft = false;
  bool ausfuehrbar = false;
  bool neu = false;
};

// Creates the file or empties an existing one. A write that fails half-way
// deletes the file again rather than leave a torn one.
std::expected<void, Fehler> schreibeDatei(const std::string& pfad, std::string_view inhalt, Schreibart art = {});

// Renames `von` to `nach`, replacing an existing `nach` in one step; the
// rename itself is on the disk when this returns. Where another process holds
// one of the files open (a virus scanner looks at fresh files), the rename is
// tried again with growing pauses for up to `geduld`.
std::expected<void, Fehler> ersetzeDatei(const std::string& von, const std::string& nach,
                                         std::chrono::milliseconds geduld = std::chrono::seconds(1));

// Puts the file `neu` in place of `ziel` and keeps the file that was there
// as `alt` (replacing a file of that name). Where the system allows it,
// `ziel` is never missing: the old file gets the second name `alt`, then
// `neu` is renamed over `ziel` in one step. Windows cannot replace a running
// program file: there, once `neu` is free, the two renames follow each other
// at once. Held files are waited for as in `ersetzeDatei`. On failure `ziel`
// holds the old file and `neu` is still there.
std::expected<void, Fehler> tauscheAus(const std::string& neu, const std::string& ziel, const std::string& alt,
                                       std::chrono::milliseconds geduld);

// Whether a rename could put another file in this one's place: it carries
// no read-only mark (Windows' attribute; elsewhere no write bit for its
// owner, as Wine shows that attribute), and it can be taken away from its
// folder (Windows: opened for deletion beside every other opener; elsewhere
// the folder takes changes from this process).
enum class Ersetzbar { ja, schreibgeschuetzt, gesperrt };
Ersetzbar ersetzbar(const std::string& pfad);

// Deletes a file; a file that is not there counts as deleted.
std::expected<void, Fehler> loescheDatei(const std::string& pfad);

// Creates the folder with all missing parents; 0755 where modes exist, 0700
// for a private folder.
std::expected<void, Fehler> erstelleOrdner(const std::string& pfad, bool privat = false);

struct OrdnerEintrag {
  std::string name;
  bool istOrdner = false;   // also a link to a folder
  bool istVerweis = false;  // a symbolic link
};
std::expected<std::vector<OrdnerEintrag>, Fehler> listeOrdner(const std::string& pfad);

// Removes the folder if it is empty; false when it is not, or cannot be removed.
bool entferneLeerenOrdner(const std::string& pfad);

bool existiert(const std::string& pfad);
// Whether a regular file is there (through links).
bool istDatei(const std::string& pfad);

// What tells one version of a file from another without reading it: the file
// it is on the disk (through links), its size, its last change and, where the
// system keeps it, the last change of its entry. Equal stamps of a file whose
// last change is a few seconds old mean the same content.
struct DateiStempel {
  unsigned long long geraet = 0, nummer = 0, groesse = 0;
  std::chrono::system_clock::time_point geaendert;
  long long eintrag = 0;  // in the system's own steps
  bool operator==(const DateiStempel&) const = default;
};
// Nothing when there is no regular file to read there.
std::optional<DateiStempel> dateiStempel(const std::string& pfad);

// Writes through a temporary file beside the target, flushed to the disk, and
// a rename over it: a failure, or a power cut at any moment, leaves either the
// old or the new content and no temporary file behind. The temporary file
// has a fresh random name and is made exclusively, never through a link. A
// target that is a link (settings in a synced folder) is written through:
// the file it leads to gets the content, and the link stays.
// Only a kill between the two steps leaves a temporary file: each write
// first removes those in its folder (one listing, no subfolders) whose last
// change is older than `temporaerAlter`, whatever target they were made for.
// Only regular files of exactly that name pattern go; never a link, a folder
// or a file whose name merely looks alike.
std::expected<void, Fehler> schreibeSicher(const std::string& pfad, std::string_view inhalt, bool privat = false);

// The random part of the next temporary file's name, 16 hexadecimal digits
// from the secure generator. A slot: a test makes it repeatable, to plant
// something at exactly the name that the next write picks.
extern std::function<std::string()> temporaerKennung;

// A younger temporary file may belong to a write that another copy of the
// program is doing right now.
inline constexpr std::chrono::minutes temporaerAlter{10};

// Whether `name` is one of the temporary files that `schreibeSicher` makes
// beside the file named `ziel`; one stays only where the program was killed
// while writing.
bool temporaerFuer(std::string_view name, std::string_view ziel);

// The file that a path leads to through links (itself when it is none; a
// missing file is its own target). Relative links count from their folder.
std::string verweisZiel(const std::string& pfad);

// What one single read of up to `anzahl` bytes from the file's start delivers;
// "" for an empty path, a file that cannot be opened, or one that is not a
// regular file.
std::string kopf(const std::string& pfad, size_t anzahl);

// The file in the folder with the latest change whose lower-cased name ends
// in `endung`; "" when there is none.
std::string neuesteDatei(const std::string& ordner, std::string_view endung);

// Up to `anzahl` such files with their last change, the newest first.
struct GeaenderteDatei {
  std::string pfad;
  std::chrono::system_clock::time_point geaendert;
};
std::vector<GeaenderteDatei> neuesteDateien(const std::string& ordner, std::string_view endung, size_t anzahl);

// The likely reason why the system refused writing to one of the user's
// guarded folders, as a sentence for the user, in the current language: it
// names this program's file, by which Windows Security lists blocked apps.
std::string verweigertUrsache();

// Why writing at `ort` failed and what the user can do, as one sentence: a
// full disk, a cloud folder that did not serve the file, a guard of a
// protected folder (a refusal or "not found" there); "" where the error says
// none of these (a plain refusal elsewhere: the caller knows the likely holder).
std::string schreibUrsache(const Fehler& f, const std::string& ort);

// The error of a failed file step, for the backends: the sentence in the
// current language, the system's reason apart.
enum class DateiSchritt { lesen, schreiben, ersetzen, ordner, loeschen, auflisten };
Fehler dateiFehler(DateiSchritt schritt, const std::string& pfad, std::string grund, bool verweigert = false);

// For the backends: deletes the entry at `pfad` when it is a regular file
// (not a link, not a folder) whose last change lies before `vor`. Whatever a
// link leads to is never looked at. True when it was deleted.
bool loescheWennAelter(const std::string& pfad, std::chrono::system_clock::time_point vor);

}  // namespace vantiro
