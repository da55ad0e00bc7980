// The redirect rule both builds share, above each backend's single request.
#include "platform/https.h"

#include "core/text.h"

namespace vantiro {

namespace {

// "host:port" of an https address, lower-case, with the default port; "" for
// another scheme or an address with a user part.
std::string hostUndPort(std::string_view adresse) {
  constexpr std::string_view schema = "https://";
  if (adresse.size() < schema.size() || klein(std::string(adresse.substr(0, schema.size()))) != schema) return "";
  adresse.remove_prefix(schema.size());
  std::string_view host = adresse.substr(0, adresse.find_first_of("/\\?#"));
  if (host.empty() || host.find('@') != std::string_view::npos) return "";
  std::string h = klein(std::string(host));
  size_t doppelpunkt = h.rfind(':');
  if (doppelpunkt == std::string::npos || h.find(']', doppelpunkt) != std::string::npos) h += ":443";
  return h;
}

}  // namespace

bool gleicherHost(std::string_view a, std::string_view b) {
  std::string x = hostUndPort(a);
  return !x.empty() && x == hostUndPort(b);
}

std::expected<HttpsAntwort, std::string> https(const HttpsAnfrage& a) {
  HttpsAnfrage jetzt = a;
  for (int weiter = 0;; ++weiter) {
    auto r = httpsEinmal(jetzt);
    if (!r || r->status < 300 || r->status >= 400 || r->weiter.empty() || weiter == 10 || !gleicherHost(a.adresse, r->weiter))
      return r;
    jetzt.adresse = r->weiter;
  }
}

}  // namespace vantiro
