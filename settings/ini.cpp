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
    zeilen.insert(zeilen.begin() + ende, neu);
    return;
  }
  if (!zeilen.empty() && !leer(zeilen.back())) zeilen.emplace_back();
  zeilen.push_back("[" + std::string(abschnitt) + "]");
  zeilen.push_back(neu);
}

std::string Ini::bytes() const {
  const char* ende = crlf ? "\r\n" : "\n";
  std::string aus = bom ? "\xEF\xBB\xBF" : "";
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
  size_t anfang = 0;
  while (anfang < inhalt.size()) {
    size_t lf = inhalt.find('\n', anfang);
    size_t ende = lf == std::string_view::npos ? inhalt.size() : lf;
    size_t mitEnde = (lf == std::string_view::npos ? ende : lf + 1) - anfang;
    if (mitEnde > maxZeile)
      return fehler(zweisprachig("Die Datei " + ini.Pfad + " hat eine Zeile über 16 MiB und lässt sich nicht lesen.",
                                 "The file " + ini.Pfad + " has a line over 16 MiB and cannot be read."),
                    "line longer than 16 MiB");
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
