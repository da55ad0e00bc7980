#pragma once
#include <string>
#include <string_view>

namespace vantiro {

// ASCII letters in lower case; every other byte unchanged.
inline std::string klein(std::string_view s) {
  std::string aus(s);
  for (auto& c : aus)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return aus;
}

// The value of a hexadecimal digit (either case); -1 for any other byte.
inline int hexWert(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte there does
// not start one (overlong forms, surrogates and code points past U+10FFFF are
// invalid). For a valid sequence, *cp receives the code point.
size_t utf8Laenge(std::string_view s, size_t i, char32_t* cp);

// Appends the code point in UTF-8.
void haengeUtf8An(std::string& aus, char32_t cp);

// The SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

// The bytes as lower-case hexadecimal digits, two per byte.
std::string hexText(std::string_view bytes);

// The text without leading and trailing Unicode white space.
std::string_view trimme(std::string_view s);

}  // namespace vantiro
