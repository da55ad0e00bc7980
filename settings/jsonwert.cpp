#include "settings/jsonwert.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <optional>

#include "core/json.h"

namespace vantiro {

namespace {

// Deeper nesting than this is no dock list OBS wrote; refusing it keeps the
// recursive writer and the destructors off the end of a thread's stack.
constexpr size_t maxTiefe = 1000;

struct Bauer : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Bauer> {
  std::vector<JsonWert> offen;          // containers being filled
  std::vector<std::string> schluessel;  // the pending member name of each open object
  std::optional<JsonWert> fertig;

  bool wert(JsonWert w) {
    if (offen.empty()) {
      fertig = std::move(w);
      return true;
    }
    JsonWert& oben = offen.back();
    if (oben.art == JsonWert::Art::liste) {
      oben.elemente.push_back(std::move(w));
    } else {
      oben.member.insert_or_assign(std::move(schluessel.back()), std::move(w));  // the last one counts
    }
    return true;
  }
  bool einfach(JsonWert::Art a, std::string text = {}) {
    JsonWert w;
    w.art = a;
    w.text = std::move(text);
    return wert(std::move(w));
  }
  bool Null() { return einfach(JsonWert::Art::null); }
  bool Bool(bool b) { return einfach(b ? JsonWert::Art::wahr : JsonWert::Art::falsch); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) { return einfach(JsonWert::Art::zahl, std::string(s, n)); }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    return einfach(JsonWert::Art::text, gueltigesUtf8(std::string_view(s, n)));
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    schluessel.back() = gueltigesUtf8(std::string_view(s, n));
    return true;
  }
  bool oeffne(JsonWert::Art a) {
    if (offen.size() >= maxTiefe) return false;
    offen.emplace_back().art = a;
    if (a == JsonWert::Art::objekt) schluessel.emplace_back();
    return true;
  }
  bool schliesse() {
    JsonWert w = std::move(offen.back());
    offen.pop_back();
    if (w.art == JsonWert::Art::objekt) schluessel.pop_back();
    return wert(std::move(w));
  }
  bool StartObject() { return oeffne(JsonWert::Art::objekt); }
  bool EndObject(rapidjson::SizeType) { return schliesse(); }
  bool StartArray() { return oeffne(JsonWert::Art::liste); }
  bool EndArray(rapidjson::SizeType) { return schliesse(); }
};


}  // namespace

std::expected<JsonWert, std::string> leseJsonWert(std::string_view text, size_t* ende) {
  rapidjson::MemoryStream ms(text.data(), text.size());
  Bauer bauer;
  rapidjson::Reader reader;
  constexpr unsigned flags =
      rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag;
  auto r = reader.Parse<flags>(ms, bauer);
  if (r.IsError() || !bauer.fertig) return std::unexpected("invalid JSON at " + std::to_string(r.Offset()));
  *ende = ms.Tell();
  return std::move(*bauer.fertig);
}

std::string jsonText(const JsonWert& w) {
  switch (w.art) {
    case JsonWert::Art::text: return jsonText(std::string_view(w.text));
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
