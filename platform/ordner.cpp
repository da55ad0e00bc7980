// The folder rules of Windows that both builds share: the Linux build follows
// the same environment values, so that every step can be tried there.
#include <mutex>
#include <set>

#include "core/text.h"
#include "platform/ordner.h"
#include "platform/datei.h"
#include "platform/pfad.h"
#include "platform/vergleich.h"

namespace vantiro {

namespace {

// A variable that is set but empty counts as unset, so callers get `sonst` rather than an empty
// path.
std::string gesetztOder(const char* name, const char* sonst) {
  auto v = umgebung(name);
  return v && !v->empty() ? *v : std::string(sonst);
}

// Guards `gemerktesProgramm`, where an empty string means that nothing has been noted.
std::mutex programmMu;
std::string gemerktesProgramm;

}  // namespace

void merkeEigenesProgramm(const std::string& pfad) {
  std::lock_guard lock(programmMu);
  gemerktesProgramm = pfad;
}

std::optional<std::string> eigenesProgramm() {
  {
    std::lock_guard lock(programmMu);
    // The copy is made while the lock is still held; the loader is asked only after its release.
    if (!gemerktesProgramm.empty()) return gemerktesProgramm;
  }
  return geladenesProgramm();
}

// The system's folder may also be one of the usual places, so an entry can appear twice.
std::vector<std::string> dokumenteOrdner() {
  std::vector<std::string> ordner;
  if (auto system = systemDokumente()) ordner.push_back(*system);
  if (auto home = profilOrdner())
    for (auto& o : {verbinde({*home, "Documents"}), verbinde({*home, "OneDrive", "Documents"}),
                    verbinde({*home, "OneDrive", "Dokumente"})})
      ordner.push_back(o);
  return ordner;
}

std::vector<std::string> geschuetzteOrdner() {
  std::vector<std::string> ordner = dokumenteOrdner();
  for (auto& o : systemSchutzOrdner()) ordner.push_back(std::move(o));
  if (auto home = profilOrdner())
    for (const char* name : {"Desktop", "Pictures", "Videos", "Music", "Favorites", "OneDrive/Desktop", "OneDrive/Pictures",
                             "OneDrive/Bilder"})
      ordner.push_back(verbinde({*home, name}));
  return ordner;
}

bool imGeschuetztenOrdner(const std::string& pfad) {
  std::string gesucht = saeubere(pfad);
  for (const auto& g : geschuetzteOrdner()) {
    // The list holds guessed places too; those that do not exist guard nothing.
    if (!existiert(g)) continue;
    std::string schutz = saeubere(g);
    // Climbs from the path itself to the root, comparing whole folders: "Documents/a/b" matches
    // "Documents" at the third comparison, while "Documents2" does not match.
    for (std::string o = gesucht;; o = elternOrdner(o)) {
      if (gleichOhneGross(o, schutz)) return true;
      // The root is its own parent, which ends the climb, after the root too has been compared.
      if (elternOrdner(o) == o) break;
    }
  }
  return false;
}

std::string maschinenDatenOrdner() { return gesetztOder("ProgramData", "C:\\ProgramData"); }

std::string programmeOrdner() { return gesetztOder("ProgramFiles", "C:\\Program Files"); }

bool systemOrdnerName(std::string_view name) {
  // Entries must be in lower case, since the name is lowered before the lookup.
  static const std::set<std::string, std::less<>> namen = {
      "windows", "$recycle.bin", "system volume information", "programdata", "appdata", "program files",
      "program files (x86)"};
  return namen.contains(klein(name));
}

}  // namespace vantiro
