// The redirect rule both builds share, above each backend's single request.
#include "platform/https.h"

#include <algorithm>
#include <chrono>
#include <vector>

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

// A redirect's target as an absolute address, resolved against the address
// it came from as RFC 3986 does for the forms servers send: absolute,
// "//host/…", "/path", and a path relative to the last segment.
std::string alsAbsolut(const std::string& basis, const std::string& ort) {
  if (ort.find("://") != std::string::npos) return ort;
  if (ort.starts_with("//")) return "https:" + ort;
  size_t pfad = basis.find('/', std::string_view("https://").size());
  std::string herkunft = basis.substr(0, pfad);
  if (ort.starts_with("/")) return herkunft + ort;
  std::string bisher = pfad == std::string::npos ? "/" : basis.substr(pfad, basis.find_first_of("?#", pfad) - pfad);
  if (ort.starts_with("?")) return herkunft + bisher + ort;
  std::string ordner = bisher.substr(0, bisher.rfind('/') + 1);
  std::string ziel = ordner + ort;
  // "." and ".." segments, as a browser takes them out.
  std::vector<std::string> teile;
  std::string rest = ziel.substr(0, ziel.find_first_of("?#")), anhang = ziel.substr(rest.size());
  for (size_t a = 1; a <= rest.size();) {
    size_t e = std::min(rest.find('/', a), rest.size());
    std::string teil = rest.substr(a, e - a);
    if (teil == "..") {
      if (!teile.empty()) teile.pop_back();
    } else if (teil != ".") {
      teile.push_back(teil);
    }
    a = e + 1;
  }
  std::string aus;
  for (const auto& t : teile) aus += "/" + t;
  if (rest.ends_with("/") && !aus.ends_with("/")) aus += "/";
  return herkunft + (aus.empty() ? "/" : aus) + anhang;
}

}  // namespace

bool gleicherHost(std::string_view a, std::string_view b) {
  std::string x = hostUndPort(a);
  return !x.empty() && x == hostUndPort(b);
}

std::expected<HttpsAntwort, std::string> https(const HttpsAnfrage& a) {
  // One time limit for the whole chain of redirects.
  auto frist = std::chrono::steady_clock::now() + a.zeitlimit;
  HttpsAnfrage jetzt = a;
  for (int weiter = 0;; ++weiter) {
    auto r = httpsEinmal(jetzt);
    if (!r || r->status < 300 || r->status >= 400 || r->weiter.empty() || r->abbruch != HttpsAbbruch::keiner ||
        weiter == 10)
      return r;
    std::string ziel = alsAbsolut(jetzt.adresse, r->weiter);
    auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(frist - std::chrono::steady_clock::now());
    if (!gleicherHost(a.adresse, ziel) || rest <= std::chrono::milliseconds(0)) return r;
    jetzt.adresse = ziel;
    jetzt.zeitlimit = rest;
    // "See other": the next request is a GET without the body.
    if (r->status == 303) {
      jetzt.methode = "GET";
      jetzt.koerper.clear();
      jetzt.mitKoerper = false;
    }
  }
}

}  // namespace vantiro
