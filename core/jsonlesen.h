#pragma once
#include <rapidjson/document.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace vantiro {

// A member of a JSON object: matched exactly first, then without regard to
// letter case. nullptr when there is none.
inline const rapidjson::Value* jsonMember(const rapidjson::Value& objekt, std::string_view name) {
  if (!objekt.IsObject()) return nullptr;
  for (auto it = objekt.MemberBegin(); it != objekt.MemberEnd(); ++it)
    if (std::string_view(it->name.GetString(), it->name.GetStringLength()) == name) return &it->value;
  for (auto it = objekt.MemberBegin(); it != objekt.MemberEnd(); ++it) {
    std::string_view n(it->name.GetString(), it->name.GetStringLength());
    if (n.size() != name.size()) continue;
    bool gleich = true;
    for (size_t i = 0; i < n.size() && gleich; ++i) {
      auto k = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
      gleich = k(n[i]) == k(name[i]);
    }
    if (gleich) return &it->value;
  }
  return nullptr;
}

// Whether any object in the value has two members of one name, compared
// without regard to letter case as `jsonMember` finds them. Readers differ on
// which of two they take (the first here, the last in JavaScript and Python):
// a signed document with such a pair could mean two things.
// Sorted, so that a document of many members (it is read before its
// signature is checked) costs n log n, not n².
inline bool doppelteSchluessel(const rapidjson::Value& v) {
  if (v.IsArray()) {
    for (const auto& e : v.GetArray())
      if (doppelteSchluessel(e)) return true;
    return false;
  }
  if (!v.IsObject()) return false;
  std::vector<std::string> namen;
  namen.reserve(v.MemberCount());
  for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m) {
    std::string k(m->name.GetString(), m->name.GetStringLength());
    for (char& c : k) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    namen.push_back(std::move(k));
    if (doppelteSchluessel(m->value)) return true;
  }
  std::sort(namen.begin(), namen.end());
  return std::adjacent_find(namen.begin(), namen.end()) != namen.end();
}

// The text of a string value, with each byte that is not valid UTF-8 as
// U+FFFD, as a JSON reader hands texts on: written again, it reads the same.
inline std::string jsonTextVon(const rapidjson::Value& v) {
  return gueltigesUtf8(std::string_view(v.GetString(), v.GetStringLength()));
}

// The text of a string member; "" when it is missing or of another type.
inline std::string jsonTextOderLeer(const rapidjson::Value& objekt, std::string_view name) {
  const auto* v = jsonMember(objekt, name);
  return v && v->IsString() ? jsonTextVon(*v) : std::string();
}

}  // namespace vantiro
