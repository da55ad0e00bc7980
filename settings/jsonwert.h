#pragma once
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vantiro {

// A JSON value as read from OBS's settings. Numbers keep their literal text,
// so writing a list back never changes one.
struct JsonWert {
  enum class Art : unsigned char { text, zahl, wahr, falsch, null, liste, objekt };
  Art art = Art::null;
  std::string text;                       // a text, or a number's literal
  bool roh = false;                       // text: as written between the quotes (it holds a lone surrogate)
  std::vector<JsonWert> elemente;         // liste
  std::map<std::string, JsonWert> member; // objekt; byte order of the names
  friend bool operator==(const JsonWert&, const JsonWert&) = default;
};

// The value's compact JSON text, strings as jsonText writes them.
std::string jsonText(const JsonWert& w);

// Parses one JSON value from the start of `text` the way OBS's dock list is
// read: numbers as literals, invalid UTF-8 in texts as U+FFFD, texts with a
// lone surrogate escape as written. `ende` receives the offset just after the
// value.
std::expected<JsonWert, std::string> leseJsonWert(std::string_view text, size_t* ende);

}  // namespace vantiro
