#pragma once
#include <expected>
#include <string>

namespace vantiro {

// An error that can reach the user: one complete sentence, in the language
// that was current when it was made. `grund` keeps the system's own reason (an
// OS or network text) apart from it; only the page's error box shows it, after
// the sentence.
struct Fehler {
  std::string text;
  std::string grund;
  bool verweigert = false;  // the system refused access (rights, a guarded folder)
  bool fehlt = false;       // "not found", which guards of protected folders answer too
  bool voll = false;        // the disk (or the user's quota) is full
  bool cloud = false;       // a cloud-file provider (OneDrive) did not serve the file
};

inline std::unexpected<Fehler> fehler(std::string text, std::string grund = {}) {
  return std::unexpected(Fehler{std::move(text), std::move(grund)});
}

// The sentence followed by the system's reason in brackets, where there is one.
inline std::string mitGrund(const Fehler& f) { return f.grund.empty() ? f.text : f.text + " (" + f.grund + ")"; }

// A lower step's error as the reason of a higher one's: its sentence, then
// its own reason after a colon ("The file C:\x.dll could not be deleted:
// Access denied"), so that the reason stays one line without brackets.
inline std::string alsGrund(const Fehler& f) {
  if (f.grund.empty()) return f.text;
  std::string satz = f.text;
  while (!satz.empty() && (satz.back() == '.' || satz.back() == ' ')) satz.pop_back();
  return satz + ": " + f.grund;
}

}  // namespace vantiro
