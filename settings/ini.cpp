#include "settings/ini.h"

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

ObsFund obsFinde(const Ini& ini, ObsLeser leser, std::string_view abschnitt, std::string_view schluessel) {
  auto gleich = [leser](std::string_view a, std::string_view b) { return leser == ObsLeser::bis29_0 ? klein(a) == klein(b) : a == b; };
  struct Abschnitt {
    size_t kopfZeile;
    size_t ende;  // the document's line of the next header, or the end
    std::optional<ObsZeile> schluessel;
  };
  std::vector<Abschnitt> passende;  // the sections of that name, in reading order
  bool imGesuchten = false;
  ObsFund fund;
  fund.gestoppt = obsLies(ini, leser, [&](const ObsZeile& z) {
    if (z.kopf) {
      if (imGesuchten) passende.back().ende = z.zeile;
      imGesuchten = gleich(z.name, abschnitt);
      if (imGesuchten) passende.push_back({z.zeile, ini.zeilen.size(), std::nullopt});
      return;
    }
    if (!imGesuchten || !gleich(z.name, schluessel)) return;
    auto& s = passende.back().schluessel;
    // Up to 29.0 the first key of all same-named sections wins; from 29.1 the last in the last section.
    if (leser == ObsLeser::ab29_1 || !s) s = z;
  });
  if (passende.empty()) return fund;
  std::optional<ObsZeile> gefunden;
  if (leser == ObsLeser::ab29_1) {
    gefunden = passende.back().schluessel;
  } else {
    for (const auto& a : passende)
      if (a.schluessel) {
        gefunden = a.schluessel;
        break;
      }
  }
  if (gefunden) {
    fund.wert = std::string(gefunden->wert);
    fund.zeile = static_cast<long>(gefunden->zeile);
    fund.ganzeZeile = gefunden->ganz;
    return fund;
  }
  // A new key goes after the last line with content of the section OBS adds
  // keys to: up to 29.0 the first of that name, from 29.1 the last.
  const Abschnitt& a = leser == ObsLeser::ab29_1 ? passende.back() : passende.front();
  size_t ende = a.ende;
  while (ende > a.kopfZeile + 1 && leer(ini.zeilen[ende - 1])) --ende;
  if (ende > a.kopfZeile) fund.einfuegen = static_cast<long>(ende);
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
