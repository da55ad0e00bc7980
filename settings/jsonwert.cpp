#include "settings/jsonwert.h"

#include "core/json.h"
#include "core/text.h"

namespace vantiro {

namespace {

// OBS's JSON reader (json11) refuses a value nested deeper than this (the
// outermost value at depth 0), and with it the whole list; it also keeps the
// recursive reader, the writer and the destructors off the end of a thread's
// stack.
constexpr size_t maxTiefe = 200;

// A reader of our own rather than a library's: a list that OBS keeps must be
// readable as long as it is JSON, so that the user's foreign docks survive a
// change byte for byte. Libraries refuse two things OBS writes back as they
// came: numbers beyond the range of a double (kept here as their literal)
// and "\u" escapes of lone surrogates (the text is kept as written).
struct Leser {
  std::string_view t;
  size_t i = 0;

  static bool ziffer(char c) { return c >= '0' && c <= '9'; }
  void leerraum() {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
  }
  bool wort(std::string_view w) {
    if (t.substr(i, w.size()) != w) return false;
    i += w.size();
    return true;
  }
  int hex4(size_t p) const {
    if (p + 4 > t.size()) return -1;
    int wert = 0;
    for (size_t k = p; k < p + 4; ++k) {
      int h = hexWert(t[k]);
      if (h < 0) return -1;
      wert = wert * 16 + h;
    }
    return wert;
  }

  // A string at t[i] == '"'; `roh` tells that it holds a lone surrogate or
  // bytes that are no UTF-8 and comes back as written between its quotes.
  bool zeichenkette(std::string& aus, bool& roh) {
    size_t anfang = ++i;
    roh = false;
    while (i < t.size()) {
      char c = t[i];
      if (c == '"') {
        // Bytes that are no UTF-8 (a title saved in Latin-1) stay the
        // user's: the text comes back as written, like a lone surrogate.
        if (!roh && gueltigesUtf8(aus) != aus) roh = true;
        if (roh) aus.assign(t.substr(anfang, i - anfang));
        ++i;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        aus += c;
        ++i;
        continue;
      }
      if (++i >= t.size()) return false;
      switch (t[i]) {
        case '"': aus += '"'; break;
        case '\\': aus += '\\'; break;
        case '/': aus += '/'; break;
        case 'b': aus += '\b'; break;
        case 'f': aus += '\f'; break;
        case 'n': aus += '\n'; break;
        case 'r': aus += '\r'; break;
        case 't': aus += '\t'; break;
        case 'u': {
          int a = hex4(i + 1);
          if (a < 0) return false;
          i += 4;
          char32_t cp = static_cast<char32_t>(a);
          if (a >= 0xD800 && a <= 0xDBFF) {
            int b = t.substr(i + 1, 2) == "\\u" ? hex4(i + 3) : -1;
            if (b >= 0xDC00 && b <= 0xDFFF) {
              cp = 0x10000 + ((static_cast<char32_t>(a) - 0xD800) << 10) + (static_cast<char32_t>(b) - 0xDC00);
              i += 6;
            } else {
              roh = true;
            }
          } else if (a >= 0xDC00 && a <= 0xDFFF) {
            roh = true;
          }
          if (!roh) haengeUtf8An(aus, cp);
          break;
        }
        default: return false;
      }
      ++i;
    }
    return false;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, kept as written.
  bool zahl(std::string& aus) {
    size_t anfang = i;
    if (i < t.size() && t[i] == '-') ++i;
    if (i >= t.size() || !ziffer(t[i])) return false;
    if (t[i] == '0') {
      ++i;
    } else {
      while (i < t.size() && ziffer(t[i])) ++i;
    }
    if (i < t.size() && t[i] == '.') {
      if (++i >= t.size() || !ziffer(t[i])) return false;
      while (i < t.size() && ziffer(t[i])) ++i;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
      ++i;
      if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
      if (i >= t.size() || !ziffer(t[i])) return false;
      while (i < t.size() && ziffer(t[i])) ++i;
    }
    aus.assign(t.substr(anfang, i - anfang));
    return true;
  }

  bool wert(JsonWert& w, size_t tiefe) {
    if (tiefe > maxTiefe) return false;
    leerraum();
    if (i >= t.size()) return false;
    char c = t[i];
    if (c == '"') {
      w.art = JsonWert::Art::text;
      return zeichenkette(w.text, w.roh);
    }
    if (c == '-' || ziffer(c)) {
      w.art = JsonWert::Art::zahl;
      return zahl(w.text);
    }
    for (auto [w0, art] : {std::pair{"true", JsonWert::Art::wahr}, std::pair{"false", JsonWert::Art::falsch},
                           std::pair{"null", JsonWert::Art::null}}) {
      if (wort(w0)) {
        w.art = art;
        return true;
      }
    }
    if (c != '[' && c != '{') return false;
    ++i;
    bool liste = c == '[';
    w.art = liste ? JsonWert::Art::liste : JsonWert::Art::objekt;
    leerraum();
    if (i < t.size() && t[i] == (liste ? ']' : '}')) {
      ++i;
      return true;
    }
    for (;;) {
      if (liste) {
        if (!wert(w.elemente.emplace_back(), tiefe + 1)) return false;
      } else {
        leerraum();
        std::string name;
        bool roh = false;
        // A name with a lone surrogate has no form that writes back unchanged.
        if (i >= t.size() || t[i] != '"' || !zeichenkette(name, roh) || roh) return false;
        leerraum();
        if (i >= t.size() || t[i] != ':') return false;
        ++i;
        JsonWert element;
        if (!wert(element, tiefe + 1)) return false;
        w.member.insert_or_assign(std::move(name), std::move(element));  // the last one counts
      }
      leerraum();
      if (i >= t.size()) return false;
      if (t[i] == ',') {
        ++i;
        continue;
      }
      if (t[i] != (liste ? ']' : '}')) return false;
      ++i;
      return true;
    }
  }
};

}  // namespace

std::expected<JsonWert, std::string> leseJsonWert(std::string_view text, size_t* ende) {
  Leser l{text};
  JsonWert w;
  if (!l.wert(w, 0)) return std::unexpected("invalid JSON at " + std::to_string(l.i));
  *ende = l.i;
  return w;
}

std::string jsonText(const JsonWert& w) {
  switch (w.art) {
    case JsonWert::Art::text: return w.roh ? "\"" + w.text + "\"" : jsonText(std::string_view(w.text));
    case JsonWert::Art::zahl: return w.text;
    case JsonWert::Art::wahr: return "true";
    case JsonWert::Art::falsch: return "false";
    case JsonWert::Art::null: return "null";
    case JsonWert::Art::liste: {
      std::string aus = "[";
      for (size_t i = 0; i < w.elemente.size(); ++i) (aus += i ? "," : "") += jsonText(w.elemente[i]);
      return aus + "]";
    }
    case JsonWert::Art::objekt: {
      std::string aus = "{";
      bool erstes = true;
      for (const auto& [name, wert] : w.member) {
        (aus += erstes ? "" : ",") += jsonText(std::string_view(name)) + ":" + jsonText(wert);
        erstes = false;
      }
      return aus + "}";
    }
  }
  return "null";
}

}  // namespace vantiro
