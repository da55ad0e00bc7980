/*
 * Compares two texts by decoding both to code points and folding each differing pair through upper
 * and then lower case. The folding is one to one, so texts with different numbers of code points
 * are unequal. If either text cannot be decoded, the bytes decide.
 */
#include <locale.h>
#include <wctype.h>

#include <optional>
#include <string>

#include "platform/vergleich.h"

namespace vantiro {

namespace {

// The code points of valid UTF-8; none for anything else.
std::optional<std::u32string> zeichen(std::string_view s) {
  std::u32string aus;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xC3 yields n = 2, 0x7f >> 2 keeps its low five bits (3),
    // and a following 0x9C makes 0xDC, "Ü".
    int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return std::nullopt;
    char32_t c = n == 1 ? b : b & (0x7f >> n);
    for (int k = 1; k < n; ++k) {
      auto f = static_cast<unsigned char>(s[i + k]);
      if ((f >> 6) != 2) return std::nullopt;
      c = (c << 6) | (f & 0x3f);
    }
    aus.push_back(c);
    i += n;
  }
  return aus;
}

}  // namespace

bool gleichOhneGross(std::string_view a, std::string_view b) {
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  auto za = zeichen(a), zb = zeichen(b);
  if (!za || !zb) return a == b;
  if (za->size() != zb->size()) return false;
  for (size_t i = 0; i < za->size(); ++i) {
    wint_t x = (*za)[i], y = (*zb)[i];
    if (x == y) continue;
    if (!utf8) return false;
    // Upper case first, so that "σ" and the final "ς" meet in "Σ".
    if (towlower_l(towupper_l(x, utf8), utf8) != towlower_l(towupper_l(y, utf8), utf8)) return false;
  }
  return true;
}

}  // namespace vantiro
