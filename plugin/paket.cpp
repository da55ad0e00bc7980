#include "plugin/paket.h"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/sprache.h"
#include "core/text.h"
#include "platform/datei.h"
#include "platform/pfad.h"
#include "platform/vergleich.h"
#include "platform/zeit.h"
#include "plugin/kopplung.h"
#include "plugin/orte.h"
#include "settings/sicherung.h"

namespace vantiro {

namespace {

constexpr std::string_view binPraefix = "vantiro/bin/64bit/";
constexpr std::string_view datenPraefix = "vantiro/data/";

std::unexpected<Fehler> grund(const char* wort) { return std::unexpected(Fehler{wort, {}}); }

// Only plain files: the mode a Unix archiver recorded, or the DOS folder bit.
bool istEinfacheDatei(zip_t* za, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attribute = 0;
  if (zip_file_get_external_attributes(za, index, 0, &system, &attribute) != 0) return false;
  if (attribute & 0x10) return false;  // FILE_ATTRIBUTE_DIRECTORY
  if (system == ZIP_OPSYS_UNIX || system == ZIP_OPSYS_OS_X) {
    zip_uint32_t art = (attribute >> 16) & 0170000;
    return art == 0 || art == 0100000;  // nothing recorded, or a regular file
  }
  return true;
}

// The member's content, read up to one byte past the limit; the archive's own
// checks (CRC-32, length) decide at its end.
std::expected<std::string, Fehler> leseMitglied(zip_t* za, zip_uint64_t index) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return grund("zip");
  zip_file_t* f = zip_fopen_index(za, index, 0);
  if (!f) return grund("zip");
  std::string inhalt;
  char puffer[65536];
  bool ok = true;
  while (inhalt.size() <= maxPaketInhalt) {
    zip_int64_t n = zip_fread(f, puffer, std::min<zip_uint64_t>(sizeof puffer, maxPaketInhalt + 1 - inhalt.size()));
    if (n < 0) ok = false;
    if (n <= 0) break;
    inhalt.append(puffer, static_cast<size_t>(n));
  }
  zip_fclose(f);
  if (!ok || inhalt.size() != st.size) return grund("zip");
  return inhalt;
}

// "plugin-2025-10-02_15-38-34.123" below the backup root. Two removals in the
// same millisecond must not share a folder: the second waits for the next.
std::expected<std::string, Fehler> neuerSicherungsOrdner() {
  for (;;) {
    LokaleZeit z = jetztLokal();
    char name[64];
    std::snprintf(name, sizeof name, "plugin-%04d-%02d-%02d_%02d-%02d-%02d.%03d", z.jahr, z.monat, z.tag, z.stunde,
                  z.minute, z.sekunde, z.milli);
    std::string ordner = verbinde({sicherungsOrdner(), name});
    if (existiert(ordner)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (auto r = erstelleOrdner(ordner); !r) return std::unexpected(r.error());
    return ordner;
  }
}

// What a removal takes away, in order: the listed files (only where a removal
// may delete), the list itself, and with `includePairing` the pairing files.
std::vector<std::string> entfernListe(const std::optional<pluginDateien>& dateien, bool includePairing,
                                      const Installation& i) {
  std::vector<std::string> liste;
  if (dateien) {
    for (const auto& p : dateien->dateien)
      if (pluginPfadErlaubt(p, i) && existiert(p)) liste.push_back(p);
    liste.push_back(pluginListe(i));
  } else if (std::string dll = verbinde({pluginZiele(i).binaer, "vantiro.dll"}); existiert(dll)) {
    liste.push_back(dll);
  }
  if (includePairing) {
    std::string ordner = elternOrdner(kopplungsDatei(i));
    for (const char* name : {"config.json", "zustand.json"}) {
      std::string p = verbinde({ordner, name});
      if (existiert(p)) liste.push_back(p);
    }
  }
  return liste;
}


}  // namespace

namespace {

// A little-endian number of `bytes` bytes at `stelle`; nothing past the end.
std::optional<std::uint32_t> peZahl(std::string_view b, size_t stelle, int bytes) {
  if (stelle > b.size() || b.size() - stelle < static_cast<size_t>(bytes)) return std::nullopt;
  std::uint32_t z = 0;
  for (int i = bytes - 1; i >= 0; --i) z = z << 8 | static_cast<unsigned char>(b[stelle + static_cast<size_t>(i)]);
  return z;
}

// Where the PE header ("PE\0\0") begins: "MZ", and its offset at 0x3C.
std::optional<size_t> peKopf(std::string_view b) {
  if (b.size() < 0x40 || !b.starts_with("MZ")) return std::nullopt;
  size_t pe = *peZahl(b, 0x3C, 4);
  if (pe > b.size() || b.size() - pe < 24 || b.substr(pe, 4) != std::string_view("PE\0\0", 4)) return std::nullopt;
  return pe;
}

}  // namespace

std::optional<std::uint16_t> peMaschine(std::string_view b) {
  auto pe = peKopf(b);
  if (!pe) return std::nullopt;
  return static_cast<std::uint16_t>(*peZahl(b, *pe + 4, 2));
}

std::vector<std::string> peImporte(std::string_view b) {
  std::vector<std::string> namen;
  auto pe = peKopf(b);
  if (!pe) return namen;
  auto sektionen = peZahl(b, *pe + 6, 2), optionalGroesse = peZahl(b, *pe + 20, 2);
  size_t optional = *pe + 24;
  auto art = peZahl(b, optional, 2);
  if (!sektionen || !optionalGroesse || !art || (*art != 0x10B && *art != 0x20B)) return namen;
  // The data directories follow the optional header's fixed part; the
  // import table is the second of them.
  size_t verzeichnisse = optional + (*art == 0x20B ? 112 : 96);
  auto anzahl = peZahl(b, verzeichnisse - 4, 4), importRva = peZahl(b, verzeichnisse + 8, 4);
  if (!anzahl || *anzahl < 2 || !importRva || *importRva == 0) return namen;
  // An address in the loaded image, as a place in the file: through the
  // section that holds it.
  size_t tabelle = optional + *optionalGroesse;
  auto imDatei = [&](std::uint32_t rva) -> std::optional<size_t> {
    for (std::uint32_t s = 0; s < *sektionen; ++s) {
      size_t k = tabelle + 40 * static_cast<size_t>(s);
      auto groesse = peZahl(b, k + 8, 4), adresse = peZahl(b, k + 12, 4), roh = peZahl(b, k + 16, 4), stelle = peZahl(b, k + 20, 4);
      if (!groesse || !adresse || !roh || !stelle) return std::nullopt;
      // Only what the file holds of the section: the rest of it is zeros in memory.
      (void)groesse;
      if (rva >= *adresse && rva - *adresse < *roh) return static_cast<size_t>(*stelle) + (rva - *adresse);
    }
    return std::nullopt;
  };
  auto start = imDatei(*importRva);
  if (!start) return namen;
  // One descriptor of 20 bytes per DLL, up to one of zeros; its fourth field
  // is the address of the DLL's name.
  for (size_t d = *start; namen.size() < 4096; d += 20) {
    auto thunk = peZahl(b, d, 4), name = peZahl(b, d + 12, 4);
    if (!thunk || !name || (*thunk == 0 && *name == 0)) break;
    auto stelle = imDatei(*name);
    if (!stelle || *stelle >= b.size()) break;
    size_t ende = b.find('\0', *stelle);
    if (ende == std::string_view::npos) break;
    namen.emplace_back(b.substr(*stelle, ende - *stelle));
  }
  return namen;
}

std::string maschinenName(std::uint16_t m) {
  switch (m) {
    case 0x8664: return "x64";
    case 0xAA64: return "ARM64";
    case 0x014C: return "x86";
    default: break;
  }
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", m);
  return text;
}

std::optional<std::uint16_t> obsMaschine(const Installation& i) {
  auto exe = leseDatei(verbinde({i.Programm, "bin", "64bit", "obs64.exe"}));
  return exe ? peMaschine(*exe) : std::nullopt;
}

std::optional<std::uint16_t> paketMaschine(std::string_view bytes) {
  auto dll = paketDll(bytes);
  return dll ? peMaschine(*dll) : std::nullopt;
}

std::optional<std::string> paketDll(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  zip_error_t fehlerZip;
  zip_error_init(&fehlerZip);
  zip_source_t* quelle = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &fehlerZip);
  zip_t* za = quelle ? zip_open_from_source(quelle, ZIP_RDONLY, &fehlerZip) : nullptr;
  zip_error_fini(&fehlerZip);
  if (!za) {
    if (quelle) zip_source_free(quelle);
    return std::nullopt;
  }
  std::optional<std::string> dll;
  std::string name = std::string(binPraefix) + "vantiro.dll";
  if (zip_int64_t index = zip_name_locate(za, name.c_str(), 0); index >= 0)
    if (auto bytes = leseMitglied(za, static_cast<zip_uint64_t>(index))) dll = std::move(*bytes);
  zip_discard(za);
  return dll;
}

constexpr size_t maxNamensTeil = 200;

std::expected<ZipPlan, Fehler> plane(std::string_view bytes, const Installation& i) {
  // libzip opens zero bytes as a new, empty archive; a download is no archive.
  if (bytes.empty()) return grund("zip");
  zip_error_t fehlerZip;
  zip_error_init(&fehlerZip);
  zip_source_t* quelle = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &fehlerZip);
  if (!quelle) return grund("zip");
  zip_t* za = zip_open_from_source(quelle, ZIP_RDONLY | ZIP_CHECKCONS, &fehlerZip);
  zip_error_fini(&fehlerZip);
  if (!za) {
    zip_source_free(quelle);
    return grund("zip");
  }
  ZipPlan plan{std::shared_ptr<zip>(za, [](zip_t* z) { zip_discard(z); }), {}};
  PluginOrdner z = pluginZiele(i);
  zip_uint64_t summe = 0;
  bool dll = false;
  zip_int64_t anzahl = zip_get_num_entries(za, 0);
  for (zip_int64_t index = 0; index < anzahl; ++index) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE))
      return grund("zip");
    std::string_view n = st.name;
    if (n.ends_with('/')) continue;  // a folder entry
    if (n.find('\\') != n.npos || n.find("..") != n.npos || n.starts_with('/') || n.find(':') != n.npos ||
        !istEinfacheDatei(za, static_cast<zip_uint64_t>(index)))
      return grund("zip-pfad");
    // Each name part fits the file systems' 255 bytes (or UTF-16 units) even
    // as a backup, "<n>-<name>" with a temporary file's ending, so that the
    // plugin can always be removed again.
    for (size_t anfang = 0; anfang <= n.size();) {
      size_t ende = std::min(n.find('/', anfang), n.size());
      if (ende - anfang > maxNamensTeil) return grund("zip-name");
      anfang = ende + 1;
    }
    summe += st.size;
    if (st.size > maxPaketInhalt || summe > maxPaketInhalt) return grund("zip-groesse");
    std::string ziel;
    if (n.starts_with(binPraefix)) {
      std::string_view rest = n.substr(binPraefix.size());
      if (rest.empty() || rest.find('/') != rest.npos) return grund("zip-pfad");
      if (rest == "vantiro.dll") dll = true;
      ziel = verbinde({z.binaer, rest});
    } else if (n.starts_with(datenPraefix)) {
      std::string_view rest = n.substr(datenPraefix.size());
      if (rest.empty() || rest == "einrichter.json") return grund("zip-pfad");
      ziel = verbinde({z.daten, rest});  // cleans, with the platform's separator
    } else {
      return grund("zip-pfad");
    }
    // Whatever the name held, the file must land where a removal may take it
    // away again ("vantiro/data/." would name the data folder itself).
    if (!pluginPfadErlaubt(ziel, i)) return grund("zip-pfad");
    plan.dateien.push_back({std::move(ziel), static_cast<zip_uint64_t>(index)});
  }
  if (!dll) return grund("zip-ohne-dll");
  return plan;
}

std::string fremdeZielDatei(const ZipPlan& plan, const Installation& i) {
  auto bisher = LesePluginDateien(i);
  for (const auto& d : plan.dateien) {
    bool unsere = bisher && std::any_of(bisher->dateien.begin(), bisher->dateien.end(), [&](const std::string& f) {
                    return gleichOhneGross(saeubere(f), saeubere(d.ziel));
                  });
    if (!unsere && istDatei(d.ziel)) return d.ziel;
  }
  return "";
}

std::function<void(size_t)> nachPluginDatei;

namespace {

// A file list being written when the program was killed leaves its
// temporary file beside it.
void raeumeListenReste(const Installation& i) {
  std::string ordner = pluginZiele(i).daten, name = utf8(pfad(pluginListe(i)).filename());
  if (auto eintraege = listeOrdner(ordner))
    for (const auto& e : *eintraege)
      if (!e.istOrdner && temporaerFuer(e.name, name)) (void)loescheDatei(verbinde({ordner, e.name}));
}

}  // namespace

PluginLauf InstallierePlugin(std::string_view bytes, const std::string& version, const Installation& i) {
  auto plan = plane(bytes, i);
  if (!plan) return {{}, plan.error()};
  // Never over a file this program did not install (another plugin's).
  if (std::string fremd = fremdeZielDatei(*plan, i); !fremd.empty()) return {{}, Fehler{"fremde-datei", fremd}};
  PluginLauf lauf = EntfernePlugin(false, i);
  if (lauf.fehler) return {{}, lauf.fehler};

  // What is about to be written is on the disk before the first file, marked
  // unfinished: should the program be killed half-way, the next removal or
  // set-up still finds every file.
  std::vector<std::string> geplant;
  for (const auto& d : plan->dateien) geplant.push_back(d.ziel);
  std::expected<void, Fehler> liste = erstelleOrdner(elternOrdner(pluginListe(i)));
  // The plugin from before: in this run's backup, or, where this run took a
  // cut-off installation away, in the backup that one named.
  std::string vorher = lauf.altesPlugin.empty() ? lauf.sicherung : lauf.altesPlugin;
  if (liste) liste = schreibeSicher(pluginListe(i), pluginDateienJSON({version, geplant, true, vorher}));
  if (!liste) {
    raeumeLeereOrdner(i);
    lauf.fehler = liste.error();
    return lauf;
  }

  std::vector<std::string> geschrieben, summen;
  for (const auto& d : plan->dateien) {
    if (nachPluginDatei) nachPluginDatei(geschrieben.size());
    auto r = erstelleOrdner(elternOrdner(d.ziel));
    std::expected<std::string, Fehler> inhalt = std::string();
    if (r) {
      inhalt = leseMitglied(plan->archiv.get(), d.f);
      if (!inhalt) r = std::unexpected(inhalt.error());
    }
    if (r) r = schreibeDatei(d.ziel, *inhalt);
    if (!r) {
      for (const auto& p : geschrieben) (void)loescheDatei(p);
      (void)loescheDatei(pluginListe(i));
      raeumeLeereOrdner(i);
      lauf.fehler = r.error();
      return lauf;
    }
    geschrieben.push_back(d.ziel);
    summen.push_back(sha256Hex(*inhalt));
  }

  // The finished list. Should it fail, the unfinished one still names every file.
  (void)schreibeSicher(pluginListe(i), pluginDateienJSON({.version = version, .dateien = geschrieben, .pruefsummen = summen}));
  return lauf;
}

PluginLauf EntfernePlugin(bool includePairing, const Installation& i) {
  auto dateien = LesePluginDateien(i);
  std::vector<std::string> liste = entfernListe(dateien, includePairing, i);
  std::string altesPlugin = dateien && dateien->unfertig ? dateien->sicherung : "";
  if (liste.empty()) {
    raeumeListenReste(i);
    raeumeLeereOrdner(i);
    return {};
  }
  auto ordner = neuerSicherungsOrdner();
  if (!ordner) return {{}, ordner.error()};
  // Every copy is on the disk before the first file goes.
  for (size_t n = 0; n < liste.size(); ++n) {
    auto inhalt = leseDatei(liste[n]);
    std::expected<void, Fehler> r;
    if (inhalt) r = schreibeSicher(verbinde({*ordner, std::to_string(n) + "-" + utf8(pfad(liste[n]).filename())}), *inhalt);
    if (!inhalt || !r) return {{}, inhalt ? r.error() : inhalt.error()};
  }
  for (const auto& p : liste) {
    if (auto r = loescheDatei(p); !r && existiert(p)) return {*ordner, r.error()};
  }
  raeumeListenReste(i);
  raeumeLeereOrdner(i);
  if (includePairing) entferneLeerenOrdner(elternOrdner(kopplungsDatei(i)));
  return {*ordner, std::nullopt, altesPlugin};
}

void raeumeLeereOrdner(const Installation& i) {
  PluginOrdner z = pluginZiele(i);
  std::vector<std::string> ordner;
  if (existiert(z.daten)) ordner.push_back(z.daten);
  // A folder before its contents, entries in name order.
  for (size_t n = 0; n < ordner.size(); ++n) {
    auto eintraege = listeOrdner(ordner[n]);
    if (!eintraege) continue;
    std::vector<std::string> unter;
    for (const auto& e : *eintraege)
      if (e.istOrdner && !e.istVerweis) unter.push_back(verbinde({ordner[n], e.name}));
    std::sort(unter.begin(), unter.end());
    ordner.insert(ordner.begin() + static_cast<std::ptrdiff_t>(n) + 1, unter.begin(), unter.end());
  }
  for (auto it = ordner.rbegin(); it != ordner.rend(); ++it) entferneLeerenOrdner(*it);
  if (i.Art == InstallationsArt::portable) return;  // its binaries folder is OBS's own plugin folder
  for (const auto& o : {z.binaer, elternOrdner(z.binaer), elternOrdner(elternOrdner(z.binaer))}) entferneLeerenOrdner(o);
}

}  // namespace vantiro
