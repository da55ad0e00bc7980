#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vantiro {

// Compact JSON string literal; "<", ">" and "&" stay as they are. Used where
// the text must come out unchanged (OBS's settings).
std::string jsonText(std::string_view text);

// The program's own JSON strings: like jsonText, but "<", ">" and "&" are
// escaped so that no reply can be read as HTML.
std::string jsonString(std::string_view text);

// Like jsonString, but "&" stays plain (the plugin's pairing file).
std::string jsonStringMitUndZeichen(std::string_view text);

// The text with each byte that is not part of valid UTF-8 replaced by U+FFFD,
// as a JSON reader hands texts on.
std::string gueltigesUtf8(std::string_view text);

inline std::string jsonBool(bool b) { return b ? "true" : "false"; }

// Builds a compact object member by member, in the order of the calls.
// Values are JSON texts already written (jsonString, jsonBool, jsonArray…).
class JsonObjekt {
 public:
  JsonObjekt& feld(std::string_view name, std::string_view wert);
  std::string text() const { return inhalt_ + "}"; }

 private:
  std::string inhalt_ = "{";
};

// "[a,b,…]" of JSON texts already written.
std::string jsonArray(const std::vector<std::string>& elemente);

// A list of texts in the program's escaping; null when it is empty.
std::string jsonTexteOderNull(const std::vector<std::string>& texte);

}  // namespace vantiro
