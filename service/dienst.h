#pragma once
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/fehler.h"
#include "core/sprache.h"
#include "core/typen.h"

namespace vantiro {

struct DienstAntwort {
  int status = 0;
  std::string koerper;  // at most 1 MiB
};

// One request to the service's API (base address + path), 12 s in all. An
// error only when no reply arrived.
std::expected<DienstAntwort, std::string> anfrage(const std::string& methode, const std::string& pfad,
                                                  const std::map<std::string, std::string>& kopfzeilen,
                                                  const std::optional<std::string>& jsonKoerper);

// The user's proxy asks for a login (a reply with status 407).
inline constexpr int proxyWillLogin = 407;
Fehler proxyLoginFehler();

// Replaceable operations.
extern std::function<Fehler()> serviceUnreachableError;
// Opens an https address in the default browser; any other address is left
// alone. The error says that the browser could not be started.
extern std::function<std::expected<void, Fehler>(const std::string&)> openInBrowser;

std::expected<Koppel, Fehler> KoppelStart();

// What one poll of a pairing tells.
enum class KoppelLage : unsigned char { wartet, fertig, abgelaufen };
std::string_view lageText(KoppelLage l);  // "wartet", "fertig", "abgelaufen"

struct KoppelAntwort {
  KoppelLage lage = KoppelLage::wartet;
  std::optional<Verbindung> verbindung;
  // In both languages: the poll runs in the background, and the status shows
  // the sentence to each page in its own.
  std::optional<BeideSprachen> fehler;
};
KoppelAntwort KoppelAbfrage(const Koppel& k);

// The service's two pairing replies, judged apart from the network.
std::expected<Koppel, Fehler> koppelAus(int status, std::string_view koerper);
KoppelAntwort abfrageAus(int status, std::string_view koerper);

// A code as it goes into an address's query: letters, digits and "-._~"
// stay, every other byte is percent-encoded.
std::string codeImAdressteil(std::string_view code);

// A signed document by GET (6 s, 1 MiB); only a 200 reply counts.
std::optional<std::string> holeSigniert(const std::string& adresse);

}  // namespace vantiro
