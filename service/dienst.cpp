#include "service/dienst.h"

#include <rapidjson/document.h>

#include <algorithm>

#include "core/json.h"
#include "core/jsonlesen.h"
#include "core/konfig.h"
#include "core/sprache.h"
#include "platform/browser.h"
#include "platform/https.h"
#include "service/dockadresse.h"

namespace vantiro {

namespace {

constexpr size_t maxAntwort = 1024 * 1024;

Fehler unerwartet() {
  return {zweisprachig("Vantiro hat gerade nicht richtig geantwortet. Versuch es in ein paar Minuten nochmal.",
                       "Vantiro did not answer properly just now. Try again in a few minutes.")};
}

}  // namespace

std::function<Fehler()> serviceUnreachableError = [] {
  return Fehler{zweisprachig("Vantiro ist gerade nicht erreichbar. Prüfe deine Internetverbindung und klicke nochmal.",
                             "Vantiro cannot be reached right now. Check your internet connection and click again.")};
};

Fehler proxyLoginFehler() {
  return Fehler{zweisprachig("Dein Netzwerk schickt Verbindungen über einen Proxy, und der verlangt eine Anmeldung. Richte "
                             "die Anmeldung für den Proxy in Windows ein oder frag, wer das Netzwerk betreut, und klicke "
                             "dann nochmal.",
                             "Your network sends connections through a proxy, and it asks for a login. Set up the login "
                             "for the proxy in Windows or ask whoever runs the network, then click again."),
                "HTTP 407 Proxy Authentication Required"};
}

std::function<std::expected<void, Fehler>(const std::string&)> openInBrowser =
    [](const std::string& adresse) -> std::expected<void, Fehler> {
  if (!adresse.starts_with("https://")) return {};
  if (auto r = oeffneMitSystem(adresse); !r)
    return fehler(zweisprachig("Der Browser ließ sich nicht öffnen. Öffne diese Seite bitte selbst: " + adresse,
                               "The browser could not be opened. Please open this page yourself: " + adresse),
                  r.error());
  return {};
};

std::string_view lageText(KoppelLage l) {
  switch (l) {
    case KoppelLage::wartet: return "wartet";
    case KoppelLage::fertig: return "fertig";
    case KoppelLage::abgelaufen: return "abgelaufen";
  }
  return "";
}

std::expected<DienstAntwort, std::string> anfrage(const std::string& methode, const std::string& pfad,
                                                  const std::map<std::string, std::string>& kopfzeilen,
                                                  const std::optional<std::string>& jsonKoerper) {
  HttpsAnfrage a;
  a.methode = methode;
  a.adresse = std::string(dienstAdresse) + pfad;
  a.kopfzeilen = {{"User-Agent", "vantiro-fuer-OBS/" + std::string(programmVersion)},
                  {"Content-Type", "application/json"}};
  for (const auto& [name, wert] : kopfzeilen) a.kopfzeilen.emplace_back(name, wert);
  if (jsonKoerper) {
    a.koerper = *jsonKoerper;
    a.mitKoerper = true;
  }
  a.zeitlimit = std::chrono::seconds(12);
  a.maxBytes = maxAntwort;
  auto r = https(a);
  if (!r) return std::unexpected(r.error());
  return DienstAntwort{r->status, std::move(r->koerper)};
}

std::string codeImAdressteil(std::string_view code) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string aus;
  for (unsigned char c : code) {
    bool frei = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_' || c == '~';
    if (frei) {
      aus += static_cast<char>(c);
    } else {
      aus += {'%', hex[c >> 4], hex[c & 15]};
    }
  }
  return aus;
}

std::expected<Koppel, Fehler> koppelAus(int status, std::string_view koerper) {
  if (status == proxyWillLogin) return std::unexpected(proxyLoginFehler());
  if (status == 429)
    return fehler(zweisprachig("Das waren zu viele Versuche hintereinander. Warte eine Minute und klicke dann nochmal.",
                               "Too many attempts in a row. Wait a minute and click again."));
  rapidjson::Document d;
  d.Parse(koerper.data(), koerper.size());
  if (status != 200 || d.HasParseError() || !d.IsObject()) return std::unexpected(serviceUnreachableError());
  for (const char* name : {"code", "geheim", "kennwort"})
    if (const auto* v = jsonMember(d, name); v && !v->IsString() && !v->IsNull())
      return std::unexpected(serviceUnreachableError());
  Koppel k{jsonTextOderLeer(d, "code"), jsonTextOderLeer(d, "geheim"), jsonTextOderLeer(d, "kennwort"), ""};
  // The secret travels in a header line, which cannot carry control characters.
  bool steuerzeichen = std::any_of(k.geheim.begin(), k.geheim.end(),
                                   [](unsigned char c) { return c < 0x20 || c == 0x7F; });
  if (k.code.empty() || k.geheim.empty() || steuerzeichen) return std::unexpected(serviceUnreachableError());
  // The confirmation page is always the service's own, whatever the reply says.
  k.adresse = std::string(dienstAdresse) + "/obs/verbinden?code=" + codeImAdressteil(k.code);
  return k;
}

std::expected<Koppel, Fehler> KoppelStart() {
  std::string koerper =
      JsonObjekt().feld("programm", jsonString("tarnel")).feld("version", jsonString(programmVersion)).text();
  auto r = anfrage("POST", "/api/obs/koppeln", {}, koerper);
  if (!r) return std::unexpected(serviceUnreachableError());
  return koppelAus(r->status, r->koerper);
}

KoppelAntwort abfrageAus(int status, std::string_view koerper) {
  rapidjson::Document d;
  d.Parse(koerper.data(), koerper.size());
  bool objekt = !d.HasParseError() && d.IsObject();
  std::string lage = objekt ? jsonTextOderLeer(d, "status") : "";
  if (status == 200 && lage == "fertig") {
    Verbindung verbindung{jsonTextOderLeer(d, "kanal"), {}};
    if (const auto* docks = jsonMember(d, "docks"); docks && docks->IsArray()) {
      for (const auto& e : docks->GetArray())
        verbindung.docks.push_back(e.IsObject() ? DockWunsch{jsonTextOderLeer(e, "id"), jsonTextOderLeer(e, "titel"), jsonTextOderLeer(e, "url")} : DockWunsch{});
    }
    if (!verbindung.kanal.empty() && !verbindung.docks.empty()) {
      for (const auto& dock : verbindung.docks)
        if (!gueltigerDock(dock)) return {KoppelLage::abgelaufen, {}, inBeidenSprachen([] { return unerwartet().text; })};
      return {KoppelLage::fertig, std::move(verbindung), {}};
    }
  }
  if (status == 200 && lage == "wartet") return {KoppelLage::wartet, {}, {}};
  // Passing troubles on the way: the next look may get through.
  if (status == 429 || status >= 500 || status == proxyWillLogin) return {KoppelLage::wartet, {}, {}};
  return {KoppelLage::abgelaufen, {}, {}};
}

KoppelAntwort KoppelAbfrage(const Koppel& k) {
  auto r = anfrage("GET", "/api/obs/koppeln?code=" + codeImAdressteil(k.code), {{"X-Koppel-Geheim", k.geheim}},
                   std::nullopt);
  if (!r) return {KoppelLage::wartet, {}, {}};
  return abfrageAus(r->status, r->koerper);
}

std::optional<std::string> holeSigniert(const std::string& adresse) {
  HttpsAnfrage a;
  a.adresse = adresse;
  a.zeitlimit = std::chrono::seconds(6);
  a.maxBytes = maxAntwort;
  auto r = https(a);
  if (!r || r->status != 200) return std::nullopt;
  return std::move(r->koerper);
}

}  // namespace vantiro
