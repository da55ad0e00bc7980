#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/sprache.h"
#include "core/text.h"
#include "platform/datei.h"
#include "platform/ordner.h"
#include "platform/pfad.h"
#include "platform/zufall.h"

namespace vantiro {

namespace fs = std::filesystem;

Fehler dateiFehler(DateiSchritt schritt, const std::string& pfad, std::string grund, bool verweigert) {
  std::string text;
  switch (schritt) {
    case DateiSchritt::lesen: text = zweisprachig("Die Datei " + pfad + " ließ sich nicht lesen.", "The file " + pfad + " could not be read."); break;
    case DateiSchritt::schreiben: text = zweisprachig("Die Datei " + pfad + " ließ sich nicht schreiben.", "The file " + pfad + " could not be written."); break;
    case DateiSchritt::ersetzen: text = zweisprachig("Die Datei " + pfad + " ließ sich nicht ersetzen.", "The file " + pfad + " could not be replaced."); break;
    case DateiSchritt::ordner: text = zweisprachig("Der Ordner " + pfad + " ließ sich nicht anlegen.", "The folder " + pfad + " could not be created."); break;
    case DateiSchritt::loeschen: text = zweisprachig("Die Datei " + pfad + " ließ sich nicht löschen.", "The file " + pfad + " could not be deleted."); break;
    case DateiSchritt::auflisten: text = zweisprachig("Der Ordner " + pfad + " ließ sich nicht lesen.", "The folder " + pfad + " could not be read."); break;
  }
  return {std::move(text), std::move(grund), verweigert};
}

std::string schreibUrsache(const Fehler& f, const std::string& ort) {
  if (f.voll)
    return zweisprachig("Auf dem Datenträger ist kein Platz mehr frei: Mach Platz frei und versuche es nochmal.",
                        "The disk is full: free some space and try again.");
  if (f.cloud)
    return zweisprachig("Der Ordner liegt in einem Cloud-Speicher (etwa OneDrive), der die Datei gerade nicht "
                        "bereitgestellt hat: Prüfe, ob OneDrive läuft und angemeldet ist, und versuche es nochmal.",
                        "The folder lies in cloud storage (such as OneDrive) that did not provide the file just now: "
                        "check that OneDrive is running and signed in, and try again.");
  if ((f.verweigert || f.fehlt) && imGeschuetztenOrdner(ort)) return verweigertUrsache();
  return "";
}

std::expected<void, Fehler> loescheDatei(const std::string& pfad) {
  std::error_code ec;
  fs::remove(vantiro::pfad(pfad), ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return std::unexpected(dateiFehler(DateiSchritt::loeschen, pfad, ec.message()));
  return {};
}

namespace {

constexpr std::string_view tempEndung = ".vantiro.tmp";
// "." before the 16 hex digits, the digits, the ending.
constexpr size_t tempAnhang = 1 + 16 + tempEndung.size();

// Exactly the names that schreibeSicher gives: "<name>.<16 lower-case hex
// digits>.vantiro.tmp". Anything merely alike is someone else's.
bool temporaerName(std::string_view name) {
  if (name.size() <= tempAnhang || !name.ends_with(tempEndung) || name[name.size() - tempAnhang] != '.') return false;
  std::string_view hex = name.substr(name.size() - tempAnhang + 1, 16);
  return std::all_of(hex.begin(), hex.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Names only: the entries are not looked at one by one, so that a large
// folder (a program's Downloads) costs one listing; only a name of the
// pattern is checked further, and deleted by the backend.
void raeumeTemporaere(const std::string& ordner) {
  auto vor = std::chrono::system_clock::now() - temporaerAlter;
  std::error_code ec;
  fs::directory_iterator it(vantiro::pfad(ordner), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    try {
      if (temporaerName(utf8(it->path().filename()))) (void)loescheWennAelter(utf8(it->path()), vor);
    } catch (const std::exception&) {
      // A name with no UTF-8 form (see listeOrdner) is none of ours.
    }
  }
}

}  // namespace

bool temporaerFuer(std::string_view name, std::string_view ziel) {
  return name.size() == ziel.size() + tempAnhang && name.starts_with(ziel) && temporaerName(name);
}

std::function<std::string()> temporaerKennung = [] {
  unsigned char zufall[8];
  zufallsBytes(zufall, sizeof zufall);
  return hexText(std::string_view(reinterpret_cast<const char*>(zufall), sizeof zufall));
};

std::expected<void, Fehler> schreibeSicher(const std::string& pfad, std::string_view inhalt, bool privat) {
  std::string ziel = verweisZiel(pfad);
  // Before writing: what a killed write left may be what fills the disk.
  // The folder as written, not cleaned: ".." after a linked folder leads
  // elsewhere than its text says.
  std::string ordner = utf8(vantiro::pfad(ziel).parent_path());
  raeumeTemporaere(ordner.empty() ? "." : ordner);
  // Nobody can guess the name ahead, and the exclusive create refuses
  // whatever else would be there: a failed write deletes only its own file.
  std::string tmp = ziel + "." + temporaerKennung() + std::string(tempEndung);
  if (auto r = schreibeDatei(tmp, inhalt, {.privat = privat, .dauerhaft = true, .neu = true}); !r) return r;
  if (auto r = ersetzeDatei(tmp, ziel); !r) {
    (void)loescheDatei(tmp);
    return r;
  }
  return {};
}

bool entferneLeerenOrdner(const std::string& pfad) {
  std::error_code ec;
  if (!fs::is_directory(vantiro::pfad(pfad), ec)) return false;
  // remove() takes only an empty folder.
  return fs::remove(vantiro::pfad(pfad), ec) && !ec;
}

std::vector<GeaenderteDatei> neuesteDateien(const std::string& ordner, std::string_view endung, size_t anzahl) {
  std::vector<GeaenderteDatei> dateien;
  auto liste = listeOrdner(ordner);
  if (!liste) return dateien;
  for (const auto& e : *liste) {
    if (e.istOrdner || !klein(e.name).ends_with(endung)) continue;
    std::string voll = verbinde({ordner, e.name});
    std::error_code ec;
    auto zeit = fs::last_write_time(vantiro::pfad(voll), ec);
    if (ec) continue;
    dateien.push_back({std::move(voll), std::chrono::file_clock::to_sys(zeit)});
  }
  std::stable_sort(dateien.begin(), dateien.end(), [](const auto& a, const auto& b) { return a.geaendert > b.geaendert; });
  if (dateien.size() > anzahl) dateien.resize(anzahl);
  return dateien;
}

std::string neuesteDatei(const std::string& ordner, std::string_view endung) {
  auto dateien = neuesteDateien(ordner, endung, 1);
  return dateien.empty() ? "" : dateien[0].pfad;
}

std::expected<std::vector<OrdnerEintrag>, Fehler> listeOrdner(const std::string& pfad) {
  std::error_code ec;
  std::vector<OrdnerEintrag> liste;
  fs::directory_iterator it(vantiro::pfad(pfad), ec);
  if (ec) return std::unexpected(dateiFehler(DateiSchritt::auflisten, pfad, ec.message()));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(dateiFehler(DateiSchritt::auflisten, pfad, ec.message()));
    // A name that is no valid UTF-16 (NTFS allows lone surrogates) has no
    // UTF-8 form (the conversion throws): such an entry is passed over.
    std::string name;
    try {
      name = utf8(it->path().filename());
    } catch (const std::exception&) {
      continue;
    }
    std::error_code ordnerFehler, verweisFehler;
    liste.push_back({std::move(name), it->is_directory(ordnerFehler), it->is_symlink(verweisFehler)});
  }
  if (ec) return std::unexpected(dateiFehler(DateiSchritt::auflisten, pfad, ec.message()));
  return liste;
}

bool existiert(const std::string& pfad) {
  std::error_code ec;
  return fs::exists(vantiro::pfad(pfad), ec);
}

bool istDatei(const std::string& pfad) {
  std::error_code ec;
  return fs::is_regular_file(vantiro::pfad(pfad), ec);
}

}  // namespace vantiro
