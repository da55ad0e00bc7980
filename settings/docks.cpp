#include "settings/docks.h"

#include <sodium.h>

#include <algorithm>
#include <optional>

#include "core/json.h"
#include "core/sprache.h"
#include "core/text.h"
#include "service/dockadresse.h"
#include "service/signiert.h"

namespace vantiro {

namespace {

constexpr std::string_view abschnitt = "BasicWindow";
constexpr std::string_view schluessel = "ExtraBrowserDocks";
constexpr std::string_view marke = "7b2d94c1";

// The text of a member, or "" when it is missing or no text.
std::string textVon(const Eintrag& e, const std::string& name) {
  auto it = e.find(name);
  return it != e.end() && it->second.art == JsonWert::Art::text ? it->second.text : "";
}

Eintrag eintragAus(const DockWunsch& w) {
  auto text = [](std::string s) {
    JsonWert v;
    v.art = JsonWert::Art::text;
    v.text = std::move(s);
    return v;
  };
  return {{"title", text(w.titel)}, {"url", text(w.url)}, {"uuid", text(dockUUID(w.id))}};
}

bool istRoh(const Eintrag& e) { return e.size() == 1 && e.begin()->first == rohName; }

}  // namespace

std::string_view zustandText(DockZustand z) {
  switch (z) {
    case DockZustand::leer: return "leer";
    case DockZustand::ok: return "ok";
    case DockZustand::kaputt: return "kaputt";
  }
  return "";
}

ObsFund docksFund(const Ini& ini, ObsLeser leser) { return obsFinde(ini, leser, abschnitt, schluessel); }

std::vector<ObsLeser> obsLeserFuer(std::string_view version) {
  if (version.empty()) return {ObsLeser::ab29_1, ObsLeser::bis29_0};
  return {versionKleiner(version, "29.1") ? ObsLeser::bis29_0 : ObsLeser::ab29_1};
}

GeleseneDocks LeseDocks(const Ini& ini, ObsLeser leser) {
  // As OBS reads it (json11): one JSON value with JSON's blanks (space, tab,
  // CR, LF) around it and nothing else; any other text, a no-break space
  // included, makes OBS load none of the list.
  auto jsonLeer = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::string json = iniDemaskieren(docksFund(ini, leser).wert.value_or(""));
  if (std::all_of(json.begin(), json.end(), jsonLeer)) return {{}, DockZustand::leer};
  size_t ende = 0;
  auto w = leseJsonWert(json, &ende);
  if (!w || (w->art != JsonWert::Art::liste && w->art != JsonWert::Art::null)) return {{}, DockZustand::kaputt};
  while (ende < json.size() && jsonLeer(json[ende])) ++ende;
  if (ende < json.size()) return {{}, DockZustand::kaputt};
  GeleseneDocks g{{}, DockZustand::ok};
  for (auto& element : w->elemente) {
    if (element.art == JsonWert::Art::objekt) {
      g.liste.push_back(std::move(element.member));
    } else {
      g.liste.push_back({{rohName, std::move(element)}});
    }
  }
  return g;
}

std::string dockJSON(const DockListe& liste) {
  std::string aus = "[";
  for (size_t i = 0; i < liste.size(); ++i) {
    if (i) aus += ", ";
    const Eintrag& e = liste[i];
    if (istRoh(e)) {
      aus += jsonText(e.begin()->second);
      continue;
    }
    aus += "{";
    bool erstes = true;
    for (const auto& [name, wert] : e) {
      (aus += erstes ? "" : ", ") += jsonText(std::string_view(name)) + ": " + jsonText(wert);
      erstes = false;
    }
    aus += "}";
  }
  return aus + "]";
}

bool SetzeDocks(Ini& ini, const DockListe& liste, ObsLeser leser) {
  return SetzeFuerObs(ini, leser, abschnitt, schluessel, iniMaskieren(dockJSON(liste)));
}

std::expected<void, Fehler> PruefeDocks(const std::string& pfad, const DockListe& erwartet, const std::vector<ObsLeser>& leser) {
  auto ini = LeseIni(pfad);
  if (!ini) return std::unexpected(ini.error());
  for (ObsLeser l : leser) {
    auto gelesen = LeseDocks(*ini, l);
    if (erwartet.empty() && gelesen.zustand != DockZustand::kaputt && gelesen.liste.empty()) continue;
    if (gelesen.zustand == DockZustand::ok && dockJSON(gelesen.liste) == dockJSON(erwartet)) continue;
    return fehler(zweisprachig("Die Datei enthält nach dem Schreiben nicht das, was drinstehen soll.",
                               "After writing, the file does not contain what it should."));
  }
  return {};
}

std::string dockUUID(std::string_view id) {
  std::string eingabe = "Vantiro-dock:" + std::string(id);
  unsigned char hash[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(eingabe.data()), eingabe.size());
  char hex[2 * 12 + 1];
  return std::string(marke) + sodium_bin2hex(hex, sizeof hex, hash, 12);
}

bool istUnserDock(const Eintrag& e) {
  if (klein(textVon(e, "uuid")).starts_with(marke)) return true;
  return !dockKennungAusURL(textVon(e, "url")).empty();
}

DockListe Eintragen(const DockListe& liste, DockZustand, const std::vector<DockWunsch>& wuensche) {
  std::map<std::string, const DockWunsch*> offen;
  for (const auto& w : wuensche) offen[dockUUID(w.id)] = &w;  // a later wish of the same id stands
  DockListe neu;
  for (const Eintrag& e : liste) {
    if (!istUnserDock(e)) {
      neu.push_back(e);
      continue;
    }
    std::string schluessel = klein(textVon(e, "uuid"));
    if (!offen.contains(schluessel)) {
      if (std::string id = dockKennungAusURL(textVon(e, "url")); !id.empty()) schluessel = dockUUID(id);
    }
    auto it = offen.find(schluessel);
    if (it == offen.end()) continue;  // no longer wished, or a second entry of a dock already placed
    neu.push_back(eintragAus(*it->second));
    offen.erase(it);
  }
  for (const auto& w : wuensche) {
    auto it = offen.find(dockUUID(w.id));
    if (it == offen.end()) continue;
    neu.push_back(eintragAus(*it->second));
    offen.erase(it);
  }
  return neu;
}

std::vector<std::string> Unsere(const DockListe& liste, DockZustand) {
  std::vector<std::string> ids;
  for (const auto& e : liste) {
    if (!istUnserDock(e)) continue;
    if (std::string id = dockKennungAusURL(textVon(e, "url")); !id.empty()) ids.push_back(id);
  }
  return ids;
}

}  // namespace vantiro
