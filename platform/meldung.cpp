#include "platform/meldung.h"

#include "core/text.h"

namespace vantiro {

namespace {

// The UTF-16 code units of UTF-8 text; a broken sequence gives U+FFFD.
std::u16string utf16(const std::string& text) {
  std::u16string aus;
  for (size_t i = 0; i < text.size();) {
    char32_t z = 0;
    size_t laenge = utf8Laenge(text, i, &z);
    if (laenge == 0) {
      aus += u'\uFFFD';
      ++i;
      continue;
    }
    if (z >= 0x10000) {
      aus += static_cast<char16_t>(0xD800 + ((z - 0x10000) >> 10));
      aus += static_cast<char16_t>(0xDC00 + ((z - 0x10000) & 0x3FF));
    } else {
      aus += static_cast<char16_t>(z);
    }
    i += laenge;
  }
  return aus;
}

}  // namespace

std::string mshtaAufruf(const std::string& text) {
  // mshta takes its raw command line as the address, with no argv rules, and
  // an address may be decoded on the way: the text travels as character codes
  // (digits and commas), which no quoting or decoding step can change.
  // An address is kept below 2,048 characters, which every engine takes;
  // a longer text ends in "…" (never inside a surrogate pair).
  std::u16string einheiten = utf16(text);
  constexpr size_t hoechstens = 2000;
  std::string codes;
  for (size_t i = 0; i < einheiten.size(); ++i) {
    std::string code = std::to_string(static_cast<unsigned>(einheiten[i]));
    bool paar = einheiten[i] >= 0xD800 && einheiten[i] < 0xDC00 && i + 1 < einheiten.size();
    std::string naechstes = paar ? "," + std::to_string(static_cast<unsigned>(einheiten[i + 1])) : "";
    if (codes.size() + code.size() + naechstes.size() + 16 > hoechstens) {
      codes += std::string(codes.empty() ? "" : ",") + "8230";
      break;
    }
    codes += (codes.empty() ? "" : ",") + code + naechstes;
    if (paar) ++i;
  }
  return "javascript:alert(String.fromCharCode(" + codes + "));close()";
}

}  // namespace vantiro
