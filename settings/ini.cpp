#include "settings/ini.h"

#include <cstdint>

#include "core/sprache.h"
#include "core/text.h"
#include "platform/datei.h"

namespace vantiro {

namespace {

bool istKopf(std::string_view t) { return t.size() >= 2 && t.front() == '[' && t.back() == ']'; }

bool leer(std::string_view zeile) { return trimme(zeile).empty(); }

}  // namespace

long Ini::zeile(std::string_view abschnitt, std::string_view schluessel) const {
  std::string_view aktuell;
  for (size_t i = 0; i < zeilen.size(); ++i) {
    std::string_view t = trimme(zeilen[i]);
    if (istKopf(t)) {
      aktuell = t.substr(1, t.size() - 2);
      continue;
    }
    if (aktuell != abschnitt) continue;
    size_t gleich = t.find('=');
    if (gleich == std::string_view::npos || gleich == 0) continue;
    if (trimme(t.substr(0, gleich)) == schluessel) return static_cast<long>(i);
  }
  return -1;
}

std::string Ini::Wert(std::string_view abschnitt, std::string_view schluessel) const {
  long i = zeile(abschnitt, schluessel);
  if (i < 0) return "";
  std::string_view t = trimme(zeilen[static_cast<size_t>(i)]);
  return std::string(trimme(t.substr(t.find('=') + 1)));
}

void Ini::Setze(std::string_view abschnitt, std::string_view schluessel, std::string_view wert) {
  std::string neu = std::string(schluessel) + "=" + std::string(wert);
  if (long i = zeile(abschnitt, schluessel); i >= 0) {
    zeilen[static_cast<size_t>(i)] = neu;
    return;
  }
  // The end of the first section of that name: the header that follows it,
  // or the end of the document.
  std::string_view aktuell;
  long ende = -1;
  for (size_t i = 0; i < zeilen.size() && ende < 0; ++i) {
    std::string_view t = trimme(zeilen[i]);
    if (!istKopf(t)) continue;
    if (aktuell == abschnitt) ende = static_cast<long>(i);
    aktuell = t.substr(1, t.size() - 2);
  }
  if (ende < 0 && aktuell == abschnitt) ende = static_cast<long>(zeilen.size());
  if (ende >= 0) {
    // After the section's last line with content, before the blank lines
    // that separate it from the next section.
    while (ende > 0 && leer(zeilen[static_cast<size_t>(ende - 1)])) --ende;
    fuegeEin(static_cast<size_t>(ende), neu);
    return;
  }
  if (!zeilen.empty() && !leer(zeilen.back())) fuegeEin(zeilen.size(), "");
  fuegeEin(zeilen.size(), "[" + std::string(abschnitt) + "]");
  fuegeEin(zeilen.size(), neu);
}

void Ini::fuegeEin(size_t pos, std::string zeile) {
  zeilen.insert(zeilen.begin() + static_cast<long>(pos), std::move(zeile));
  if (enden.empty()) return;
  // The ending of the line before it; after an open last line, that line
  // takes the ending of the one before it and the new line stays open.
  std::string ende = pos > 0 ? enden[pos - 1] : enden.front();
  if (ende.empty()) {
    for (const auto& e : enden)
      if (!e.empty()) ende = e;
    if (ende.empty()) ende = "\r";
    if (pos > 0 && pos == enden.size()) {
      enden.back() = ende;
      ende.clear();
    }
  }
  enden.insert(enden.begin() + static_cast<long>(pos), ende);
}

std::string Ini::bytes() const {
  const char* ende = crlf ? "\r\n" : "\n";
  std::string aus = bom ? "\xEF\xBB\xBF" : "";
  if (!enden.empty()) {
    for (size_t i = 0; i < zeilen.size(); ++i) (aus += zeilen[i]) += enden[i];
    return aus;
  }
  for (const auto& z : zeilen) (aus += z) += ende;
  if (zeilen.empty()) aus += ende;
  return aus;
}

std::expected<void, Fehler> Ini::Speichern() const { return schreibeSicher(Pfad, bytes()); }

std::expected<Ini, Fehler> iniAusInhalt(std::string pfad, std::string_view inhalt) {
  Ini ini;
  ini.Pfad = std::move(pfad);
  if (inhalt.size() >= 3 && inhalt.substr(0, 3) == "\xEF\xBB\xBF") {
    ini.bom = true;
    inhalt.remove_prefix(3);
  }
  ini.crlf = inhalt.find("\r\n") != std::string_view::npos;
  ini.offenesEnde = !inhalt.empty() && inhalt.back() != '\n' && inhalt.back() != '\r';
  auto zuLang = [&] {
    return fehler(zweisprachig("Die Datei " + ini.Pfad + " hat eine Zeile über 16 MiB und lässt sich nicht lesen.",
                               "The file " + ini.Pfad + " has a line over 16 MiB and cannot be read."),
                  "line longer than 16 MiB");
  };
  bool crEnden = false;
  for (size_t cr = inhalt.find('\r'); cr != std::string_view::npos && !crEnden; cr = inhalt.find('\r', cr + 1))
    crEnden = cr + 1 < inhalt.size() && inhalt[cr + 1] != '\n' && inhalt[cr + 1] != '\r';
  if (crEnden) {
    for (size_t anfang = 0; anfang < inhalt.size();) {
      size_t ende = inhalt.find_first_of("\r\n", anfang);
      if (ende == std::string_view::npos) ende = inhalt.size();
      size_t laenge = ende < inhalt.size() && inhalt.substr(ende, 2) == "\r\n" ? 2 : ende < inhalt.size() ? 1 : 0;
      if (ende + laenge - anfang > maxZeile) return zuLang();
      ini.zeilen.emplace_back(inhalt.substr(anfang, ende - anfang));
      ini.enden.emplace_back(inhalt.substr(ende, laenge));
      anfang = ende + laenge;
    }
    ini.offenesEnde = !ini.enden.empty() && ini.enden.back().empty();
    return ini;
  }
  size_t anfang = 0;
  while (anfang < inhalt.size()) {
    size_t lf = inhalt.find('\n', anfang);
    size_t ende = lf == std::string_view::npos ? inhalt.size() : lf;
    size_t mitEnde = (lf == std::string_view::npos ? ende : lf + 1) - anfang;
    if (mitEnde > maxZeile) return zuLang();
    std::string_view z = inhalt.substr(anfang, ende - anfang);
    while (!z.empty() && z.back() == '\r') z.remove_suffix(1);
    ini.zeilen.emplace_back(z);
    anfang = ende + 1;
  }
  return ini;
}

std::expected<Ini, Fehler> LeseIni(const std::string& pfad) {
  auto inhalt = leseDatei(pfad);
  if (!inhalt) return std::unexpected(inhalt.error());
  return iniAusInhalt(pfad, *inhalt);
}

namespace {

// What OBS reads of a document, in reading order: its headers and key lines,
// each with the document's line it stands in.
struct ObsZeile {
  size_t zeile;
  bool kopf;                 // a header; else a key line
  bool ganz;                 // a key line that is the document's whole line
  std::string_view name;     // section name or key
  std::string_view wert;
};

// Calls `f` with each; true when OBS stops before the document's end.
template <class F>
bool obsLies(const Ini& ini, ObsLeser leser, F f) {
  for (size_t i = 0; i < ini.zeilen.size(); ++i) {
    std::string_view zeile = ini.zeilen[i];
    size_t nul = zeile.find('\0');
    bool stopp = nul != std::string_view::npos;
    zeile = zeile.substr(0, nul);
    bool allein = !stopp && zeile.find('\r') == std::string_view::npos;
    for (size_t anfang = 0;;) {
      size_t cr = zeile.find('\r', anfang);
      std::string_view rest = zeile.substr(anfang, cr == std::string_view::npos ? std::string_view::npos : cr - anfang);
      for (bool amAnfang = true;; amAnfang = false) {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        if (rest.empty() || rest.front() == '#') break;
        if (rest.front() == '[') {
          // The name ends at the first "]", or with the line; an empty one ends the reading.
          size_t zu = rest.find(']');
          std::string_view name = rest.substr(1, zu == std::string_view::npos ? std::string_view::npos : zu - 1);
          if (name.empty()) return true;
          f(ObsZeile{i, true, false, name, {}});
          if (zu == std::string_view::npos) break;
          rest.remove_prefix(zu + 1);  // the rest of a header line reads as a line
          continue;
        }
        size_t gleich = rest.find('=', 1);
        if (gleich != std::string_view::npos) {
          f(ObsZeile{i, false, allein && amAnfang, rest.substr(0, gleich), rest.substr(gleich + 1)});
        } else if (leser == ObsLeser::ab29_1 && cr == std::string_view::npos &&
                   (stopp || (ini.offenesEnde && i + 1 == ini.zeilen.size()))) {
          // The last bytes OBS reads (the file's end, or a NUL byte): the
          // reader meets their end before any "=".
          f(ObsZeile{i, false, allein && amAnfang, rest, {}});
        }
        break;
      }
      if (cr == std::string_view::npos) break;
      anfang = cr + 1;
    }
    if (stopp) return true;
  }
  return false;
}

}  // namespace

namespace {

uint32_t superFastHash(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  auto zwei = [](const unsigned char* d) { return static_cast<uint32_t>(d[1]) << 8 | d[0]; };
  uint32_t h = 0xcafebabeu;
  for (size_t n = s.size() / 4; n > 0; --n, p += 4) {
    h += zwei(p);
    uint32_t t = (zwei(p + 2) << 11) ^ h;
    h = (h << 16) ^ t;
    h += h >> 11;
  }
  switch (s.size() & 3) {
    case 3:
      h += zwei(p);
      h ^= h << 16;
      h ^= static_cast<uint32_t>(p[2]) << 18;
      h += h >> 11;
      break;
    case 2:
      h += zwei(p);
      h ^= h << 11;
      h += h >> 17;
      break;
    case 1:
      h += p[0];
      h ^= h << 10;
      h += h >> 1;
      break;
    default: break;
  }
  h ^= h << 3;
  h += h >> 5;
  h ^= h << 4;
  h += h >> 17;
  h ^= h << 25;
  h += h >> 6;
  return h;
}

}  // namespace

long uthashFund(const std::vector<std::string_view>& namen, std::string_view gesucht) {
  // One entry of that name or none: the order does not matter (the usual case).
  long erster = -1;
  size_t treffer = 0;
  for (size_t i = 0; i < namen.size(); ++i)
    if (namen[i] == gesucht && treffer++ == 0) erster = static_cast<long>(i);
  if (treffer < 2) return erster;
  // A bucket's chain with its head last, and its growth threshold.
  struct Eimer {
    std::vector<size_t> kette;
    size_t faktor = 0;
  };
  constexpr size_t schwelle = 10;
  std::vector<uint32_t> hash;
  hash.reserve(namen.size());
  std::vector<Eimer> eimer(32);
  size_t ineffizient = 0;
  bool waechst = true;
  for (size_t i = 0; i < namen.size(); ++i) {
    hash.push_back(superFastHash(namen[i]));
    Eimer& e = eimer[hash[i] & (eimer.size() - 1)];
    e.kette.push_back(i);
    if (!waechst || e.kette.size() < (e.faktor + 1) * schwelle) continue;
    // Twice the buckets; each old chain, head first, moves to the heads of
    // the new chains, which reverses the order of duplicates.
    size_t n = eimer.size() * 2, anzahl = i + 1;
    size_t ideal = anzahl / n + (anzahl % n != 0 ? 1 : 0);
    size_t nichtIdeal = 0;
    std::vector<Eimer> neu(n);
    for (const Eimer& alt : eimer) {
      for (auto it = alt.kette.rbegin(); it != alt.kette.rend(); ++it) {
        Eimer& z = neu[hash[*it] & (n - 1)];
        z.kette.push_back(*it);
        if (z.kette.size() > ideal) {
          ++nichtIdeal;
          if (z.kette.size() > z.faktor * ideal) ++z.faktor;
        }
      }
    }
    eimer = std::move(neu);
    ineffizient = nichtIdeal > anzahl / 2 ? ineffizient + 1 : 0;
    if (ineffizient > 1) waechst = false;
  }
  const auto& kette = eimer[superFastHash(gesucht) & (eimer.size() - 1)].kette;
  for (auto it = kette.rbegin(); it != kette.rend(); ++it)
    if (namen[*it] == gesucht) return static_cast<long>(*it);
  return -1;
}

ObsFund obsFinde(const Ini& ini, ObsLeser leser, std::string_view abschnitt, std::string_view schluessel) {
  auto gleich = [leser](std::string_view a, std::string_view b) { return leser == ObsLeser::bis29_0 ? klein(a) == klein(b) : a == b; };
  struct Abschnitt {
    std::string_view name;
    size_t kopfZeile;
    size_t ende;  // the document's line of the next header, or the end
    std::vector<ObsZeile> schluessel;
  };
  std::vector<Abschnitt> abschnitte;  // every section OBS reads, in reading order
  ObsFund fund;
  fund.gestoppt = obsLies(ini, leser, [&](const ObsZeile& z) {
    if (z.kopf) {
      if (!abschnitte.empty()) abschnitte.back().ende = z.zeile;
      abschnitte.push_back({z.name, z.zeile, ini.zeilen.size(), {}});
    } else if (!abschnitte.empty()) {
      abschnitte.back().schluessel.push_back(z);
    }
  });
  const Abschnitt* gelesen = nullptr;  // the section OBS adds the key to, if any
  const ObsZeile* gefunden = nullptr;
  if (leser == ObsLeser::bis29_0) {
    // The first key of all sections of that name; a new one goes to the first.
    for (const auto& a : abschnitte) {
      if (!gleich(a.name, abschnitt)) continue;
      if (!gelesen) gelesen = &a;
      for (const auto& z : a.schluessel)
        if (!gefunden && gleich(z.name, schluessel)) gefunden = &z;
    }
  } else {
    // Sections, and each section's keys, in uthash tables.
    std::vector<std::string_view> namen;
    for (const auto& a : abschnitte) namen.push_back(a.name);
    if (long i = uthashFund(namen, abschnitt); i >= 0) {
      gelesen = &abschnitte[static_cast<size_t>(i)];
      namen.clear();
      for (const auto& z : gelesen->schluessel) namen.push_back(z.name);
      if (long j = uthashFund(namen, schluessel); j >= 0) gefunden = &gelesen->schluessel[static_cast<size_t>(j)];
    }
  }
  if (gefunden) {
    fund.wert = std::string(gefunden->wert);
    fund.zeile = static_cast<long>(gefunden->zeile);
    fund.ganzeZeile = gefunden->ganz;
    return fund;
  }
  if (!gelesen) return fund;
  // A new key goes after the last line with content of that section.
  size_t ende = gelesen->ende;
  while (ende > gelesen->kopfZeile + 1 && leer(ini.zeilen[ende - 1])) --ende;
  if (ende > gelesen->kopfZeile) fund.einfuegen = static_cast<long>(ende);
  return fund;
}

bool SetzeFuerObs(Ini& ini, ObsLeser leser, std::string_view abschnitt, std::string_view schluessel, std::string_view wert) {
  std::string neu = std::string(schluessel) + "=" + std::string(wert);
  ObsFund f = obsFinde(ini, leser, abschnitt, schluessel);
  if (f.zeile >= 0) {
    if (!f.ganzeZeile) return false;
    ini.zeilen[static_cast<size_t>(f.zeile)] = neu;
    return true;
  }
  if (f.einfuegen >= 0) {
    ini.fuegeEin(static_cast<size_t>(f.einfuegen), neu);
    return true;
  }
  // No such section where OBS reads: a new one at the end.
  if (!ini.zeilen.empty() && !leer(ini.zeilen.back())) ini.fuegeEin(ini.zeilen.size(), "");
  ini.fuegeEin(ini.zeilen.size(), "[" + std::string(abschnitt) + "]");
  ini.fuegeEin(ini.zeilen.size(), neu);
  return true;
}

std::string iniMaskieren(std::string_view s) {
  std::string aus;
  for (char c : s) {
    if (c == '\\') {
      aus += "\\\\";
    } else if (c == '\r') {
      aus += "\\r";
    } else if (c == '\n') {
      aus += "\\n";
    } else {
      aus += c;
    }
  }
  return aus;
}

std::string iniDemaskieren(std::string_view s) {
  std::string aus;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[i + 1];
      if (n == '\\' || n == 'n' || n == 'r') {
        aus += n == '\\' ? '\\' : n == 'n' ? '\n' : '\r';
        ++i;
        continue;
      }
    }
    aus += s[i];
  }
  return aus;
}

}  // namespace vantiro
