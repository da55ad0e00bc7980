#include "core/text.h"

#include <sodium.h>

namespace vantiro {

std::string sha256Hex(std::string_view bytes) {
  unsigned char summe[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(summe, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char hex[2 * sizeof summe + 1];
  sodium_bin2hex(hex, sizeof hex, summe, sizeof summe);
  return hex;
}

std::string hexText(std::string_view bytes) {
  std::string hex(2 * bytes.size() + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  hex.pop_back();
  return hex;
}

size_t utf8Laenge(std::string_view s, size_t i, char32_t* cp) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n;
  char32_t wert, min;
  if (c < 0x80) {
    *cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    n = 2, wert = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, wert = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, wert = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    wert = (wert << 6) | (b(i + k) & 0x3F);
  }
  if (wert < min || wert > 0x10FFFF || (wert >= 0xD800 && wert <= 0xDFFF)) return 0;
  *cp = wert;
  return n;
}

void haengeUtf8An(std::string& aus, char32_t cp) {
  if (cp < 0x80) {
    aus += static_cast<char>(cp);
  } else if (cp < 0x800) {
    aus += static_cast<char>(0xC0 | (cp >> 6));
    aus += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    aus += static_cast<char>(0xE0 | (cp >> 12));
    aus += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    aus += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    aus += static_cast<char>(0xF0 | (cp >> 18));
    aus += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    aus += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    aus += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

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

}  // namespace vantiro
