#pragma once
#include <rapidjson/document.h>

#include <string>
#include <string_view>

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
inline bool doppelteSchluessel(const rapidjson::Value& v) {
  auto klein = [](std::string_view s) {
    std::string k(s);
    for (char& c : k) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return k;
  };
  if (v.IsArray()) {
    for (const auto& e : v.GetArray())
      if (doppelteSchluessel(e)) return true;
    return false;
  }
  if (!v.IsObject()) return false;
  for (auto a = v.MemberBegin(); a != v.MemberEnd(); ++a) {
    std::string name = klein(std::string_view(a->name.GetString(), a->name.GetStringLength()));
    for (auto b = a + 1; b != v.MemberEnd(); ++b)
      if (klein(std::string_view(b->name.GetString(), b->name.GetStringLength())) == name) return true;
    if (doppelteSchluessel(a->value)) return true;
  }
  return false;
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
