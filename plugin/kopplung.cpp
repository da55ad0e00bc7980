/*
 * Writes and reads the pairing file that names a channel and its docks. SchreibeKopplung stamps
 * the current local time, has kopplungsText build the JSON by hand and stores it at
 * kopplungsDatei. LeseKopplung parses the same path but takes only the dock ids.
 */
#include "plugin/kopplung.h"

#include <cstdio>
#include <cstdlib>

#include "core/json.h"
#include "core/jsonlesen.h"
#include "platform/datei.h"
#include "platform/pfad.h"
#include "platform/zeit.h"

namespace vantiro {

std::string kopplungsDatei(const Installation& i) { return verbinde({i.Ordner, "plugin_config", "vantiro", "config.json"}); }

std::string rfc3339Jetzt() {
  LokaleZeit z = jetztLokal();
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", z.jahr, z.monat, z.tag, z.stunde, z.minute, z.sekunde);
  std::string aus = text;
  if (z.versatzMinuten == 0) return aus + "Z";
  // The sign is written separately, so hours and minutes must both be positive: -210 gives
  // "-03:30".
  int v = std::abs(z.versatzMinuten);
  std::snprintf(text, sizeof text, "%c%02d:%02d", z.versatzMinuten < 0 ? '-' : '+', v / 60, v % 60);
  return aus + text;
}

std::string kopplungsText(const std::string& kanal, const std::vector<DockWunsch>& docks, const std::string& zeit) {
  auto s = [](const std::string& t) { return jsonStringMitUndZeichen(t); };
  std::string aus = "{\n  \"vertrag\": 1,\n  \"kanal\": " + s(kanal) + ",\n  \"docks\": ";
  if (docks.empty()) {
    aus += "[]";
  } else {
    aus += "[\n";
    for (size_t i = 0; i < docks.size(); ++i) {
      aus += "    {\n      \"id\": " + s(docks[i].id) + ",\n      \"titel\": " + s(docks[i].titel) +
             ",\n      \"url\": " + s(docks[i].url) + "\n    }";
      // The last dock gets no comma, since JSON allows none before the closing bracket.
      aus += i + 1 < docks.size() ? ",\n" : "\n";
    }
    aus += "  ]";
  }
  return aus + ",\n  \"eingerichtetAm\": " + s(zeit) + "\n}\n";
}

std::expected<void, Fehler> SchreibeKopplung(const std::string& kanal, const std::vector<DockWunsch>& docks,
                                             const Installation& i) {
  std::string text = kopplungsText(kanal, docks, rfc3339Jetzt());
  // The folder must exist before the file is written; if creating it fails, nothing is written.
  if (auto r = erstelleOrdner(verbinde({i.Ordner, "plugin_config", "vantiro"})); !r) return r;
  return schreibeSicher(kopplungsDatei(i), text);
}

std::vector<std::string> LeseKopplung(const Installation& i) {
  auto text = leseDatei(kopplungsDatei(i));
  if (!text) return {};
  rapidjson::Document d;
  d.Parse(text->data(), text->size());
  if (d.HasParseError() || !d.IsObject()) return {};
  const auto* docks = jsonMember(d, "docks");
  // Missing or null docks count as an empty list, the same result as an unreadable file, so
  // callers can't tell these cases apart.
  if (!docks || docks->IsNull()) return {};
  if (!docks->IsArray()) return {};
  std::vector<std::string> ids;
  for (const auto& dock : docks->GetArray()) {
    // One entry of a wrong type discards the whole list, including ids already collected.
    if (!dock.IsObject() && !dock.IsNull()) return {};
    const auto* id = dock.IsObject() ? jsonMember(dock, "id") : nullptr;
    if (id && !id->IsString() && !id->IsNull()) return {};
    // A null dock, or one whose id is missing or null, still adds "", so positions in the result
    // match those in the file.
    ids.push_back(id && id->IsString() ? std::string(id->GetString(), id->GetStringLength()) : "");
  }
  return ids;
}

}  // namespace vantiro
