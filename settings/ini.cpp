#include "settings/ini.h"

#include "platform/datei.h"

namespace vantiro {

namespace {

// Length of the Unicode white-space character (White_Space property) that
// starts at s[i], or 0.
size_t weissVorn(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  unsigned c = b(i);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && (b(i + 1) == 0x85 || b(i + 1) == 0xA0)) return 2;                       // U+0085, U+00A0
  if (c == 0xE1 && b(i + 1) == 0x9A && b(i + 2) == 0x80) return 3;                         // U+1680
  if (c == 0xE2 && b(i + 1) == 0x80) {                                                     // U+2000–200A, 2028, 2029, 202F
    unsigned d = b(i + 2);
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;
  }
  if (c == 0xE2 && b(i + 1) == 0x81 && b(i + 2) == 0x9F) return 3;                         // U+205F
  if (c == 0xE3 && b(i + 1) == 0x80 && b(i + 2) == 0x80) return 3;                         // U+3000
  return 0;
}

// Length of the white-space character that ends at s[ende-1], or 0.
size_t weissHinten(std::string_view s, size_t ende) {
  for (size_t n = 1; n <= 3 && n <= ende; ++n)
    if (weissVorn(s, ende - n) == n) return n;
  return 0;
}

bool istKopf(std::string_view t) { return t.size() >= 2 && t.front() == '[' && t.back() == ']'; }

bool leer(std::string_view zeile) { return trimme(zeile).empty(); }

}  // namespace

std::string_view trimme(std::string_view s) {
  size_t a = 0, e = s.size();
  while (a < e) {
    size_t n = weissVorn(s.substr(0, e), a);
    if (n == 0) break;
    a += n;
  }
  while (e > a) {
    size_t n = weissHinten(s.substr(a, e - a), e - a);
    if (n == 0) break;
    e -= n;
  }
  return s.substr(a, e - a);
}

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
    if (mitEnde > maxZeile) return fehler("read " + ini.Pfad + ": line longer than 16 MiB");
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

std::expected<void, Fehler> schreibeSicher(const std::string& pfad, std::string_view inhalt) {
  std::string tmp = pfad + ".vantirodocks.tmp";
  if (auto r = schreibeDatei(tmp, inhalt); !r) return r;
  if (auto r = ersetzeDatei(tmp, pfad); !r) {
    loescheDatei(tmp);
    return r;
  }
  return {};
}

}  // namespace vantiro
