// libFuzzer target: the service's two pairing replies. The first byte picks
// the status, the rest is the body. A started pairing always has a code and a
// secret, a secret fit for a header line, and the service's own confirmation
// page whose query holds nothing but the encoded code; a poll yields a
// connection exactly when it says "fertig", and that connection is valid.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/konfig.h"
#include "core/sprache.h"
#include "service/dienst.h"
#include "service/verbindung.h"

using namespace vantiro;

namespace {

void pruefe(bool bedingung) {
  if (!bedingung) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  if (groesse == 0) return 0;
  static constexpr int stati[] = {200, 200, 200, 200, 201, 204, 301, 400, 403, 404, 410, 429, 500, 502, 503, 599};
  int status = stati[daten[0] % 16];
  std::string_view koerper(reinterpret_cast<const char*>(daten) + 1, groesse - 1);

  auto k = koppelAus(status, koerper);
  if (k) {
    pruefe(status == 200 && !k->code.empty() && !k->geheim.empty());
    for (unsigned char c : k->geheim) pruefe(c >= 0x20 && c != 0x7F);
    std::string anfang = std::string(dienstAdresse) + "/obs/verbinden?code=";
    pruefe(k->adresse.starts_with(anfang));
    // The query holds only unreserved characters and escapes, and decoding
    // them gives back the code byte for byte.
    std::string_view rest = std::string_view(k->adresse).substr(anfang.size());
    std::string zurueck;
    for (size_t i = 0; i < rest.size(); ++i) {
      unsigned char c = rest[i];
      bool frei = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                  c == '_' || c == '~';
      if (frei) {
        zurueck += static_cast<char>(c);
        continue;
      }
      pruefe(c == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
             std::isxdigit(static_cast<unsigned char>(rest[i + 2])));
      zurueck += static_cast<char>(std::stoi(std::string(rest.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    }
    pruefe(zurueck == k->code);
  } else {
    pruefe(!k.error().text.empty());
  }

  auto a = abfrageAus(status, koerper);
  pruefe((a.lage == KoppelLage::fertig) == a.verbindung.has_value());
  if (a.verbindung) pruefe(status == 200 && gueltig(*a.verbindung));
  if (a.fehler) pruefe(a.lage == KoppelLage::abgelaufen);
  if (status == 429 || status >= 500) pruefe(a.lage == KoppelLage::wartet);
  if (status != 200 && status != 429 && status < 500) pruefe(a.lage == KoppelLage::abgelaufen);
  return 0;
}
