#include "core/json.h"

#include <cstdint>

#include "core/text.h"

namespace vantiro {

namespace {

std::string zeichenkette(std::string_view text, bool html, bool amp = true) {
  static const char hex[] = "0123456789abcdef";
  std::string aus;
  aus.reserve(text.size() + 2);
  aus += '"';
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    size_t n = utf8Laenge(text, i, &cp);
    if (n == 0) {
      aus += "\\ufffd";
      ++i;
      continue;
    }
    switch (cp) {
      case '"': aus += "\\\""; break;
      case '\\': aus += "\\\\"; break;
      case '\b': aus += "\\b"; break;
      case '\f': aus += "\\f"; break;
      case '\n': aus += "\\n"; break;
      case '\r': aus += "\\r"; break;
      case '\t': aus += "\\t"; break;
      case 0x2028: aus += "\\u2028"; break;
      case 0x2029: aus += "\\u2029"; break;
      case '<': aus += html ? "\\u003c" : "<"; break;
      case '>': aus += html ? "\\u003e" : ">"; break;
      case '&': aus += html && amp ? "\\u0026" : "&"; break;
      default:
        if (cp < 0x20) {
          aus += "\\u00";
          aus += hex[cp >> 4];
          aus += hex[cp & 0xF];
        } else {
          aus.append(text.substr(i, n));
        }
    }
    i += n;
  }
  aus += '"';
  return aus;
}

}  // namespace

std::string jsonText(std::string_view text) { return zeichenkette(text, false); }

std::string gueltigesUtf8(std::string_view text) {
  std::string aus;
  aus.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    size_t n = utf8Laenge(text, i, &cp);
    if (n == 0) {
      aus += "\xEF\xBF\xBD";
      ++i;
    } else {
      aus.append(text.substr(i, n));
      i += n;
    }
  }
  return aus;
}

std::string jsonString(std::string_view text) { return zeichenkette(text, true); }

std::string jsonStringMitUndZeichen(std::string_view text) { return zeichenkette(text, true, false); }

JsonObjekt& JsonObjekt::feld(std::string_view name, std::string_view wert) {
  if (inhalt_.size() > 1) inhalt_ += ',';
  inhalt_ += jsonString(name);
  inhalt_ += ':';
  inhalt_ += wert;
  return *this;
}

std::string jsonTexteOderNull(const std::vector<std::string>& texte) {
  if (texte.empty()) return "null";
  std::vector<std::string> teile;
  for (const auto& t : texte) teile.push_back(jsonString(t));
  return jsonArray(teile);
}

std::string jsonArray(const std::vector<std::string>& elemente) {
  std::string aus = "[";
  for (size_t i = 0; i < elemente.size(); ++i) {
    if (i) aus += ',';
    aus += elemente[i];
  }
  return aus + "]";
}

}  // namespace vantiro
