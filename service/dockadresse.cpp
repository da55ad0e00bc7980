#include "service/dockadresse.h"

#include <optional>

#include "core/konfig.h"
#include "core/text.h"

namespace vantiro {

namespace {

std::optional<std::string> prozentDekodiert(std::string_view s) {
  std::string aus;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      aus += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    int a = hexWert(s[i + 1]), b = hexWert(s[i + 2]);
    if (a < 0 || b < 0) return std::nullopt;
    aus += static_cast<char>(a * 16 + b);
    i += 2;
  }
  return aus;
}

struct UrlTeile {
  std::string schema;  // lower case
  std::string host;    // decoded, lower case, without port
  std::string pfad;    // decoded
};

// The parts of an absolute address, read as a browser reads an https address
// (the WHATWG URL standard): the user information ends at the last "@"
// before the first "/", "\", "?" or "#", and the host at its first ":".
// Where a browser would repair the text first (a backslash, tabs and line
// breaks it drops, spaces around it, slashes missing or doubled after the
// scheme) the text is refused instead, so that this reading and OBS's
// browser can never name two different hosts. Hosts that only an IDNA
// mapping would turn into a name (non-ASCII), IP literals in brackets and
// hosts with characters a domain cannot hold are refused as well.
std::optional<UrlTeile> zerlegeUrl(std::string_view url) {
  for (char c : url) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7f || c == '\\') return std::nullopt;
  }
  url = url.substr(0, url.find('#'));
  url = url.substr(0, url.find('?'));
  size_t doppelpunkt = url.find(':');
  if (doppelpunkt == std::string_view::npos || doppelpunkt == 0) return std::nullopt;
  UrlTeile t;
  t.schema = klein(url.substr(0, doppelpunkt));
  for (size_t i = 0; i < t.schema.size(); ++i) {
    char c = t.schema[i];
    bool ok = (c >= 'a' && c <= 'z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return std::nullopt;
  }
  std::string_view rest = url.substr(doppelpunkt + 1);
  if (!rest.starts_with("//") || rest.starts_with("///")) return std::nullopt;
  rest.remove_prefix(2);
  size_t strich = rest.find('/');
  std::string_view autoritaet = rest.substr(0, strich);
  std::string_view pfad = strich == std::string_view::npos ? std::string_view() : rest.substr(strich);
  if (size_t at = autoritaet.rfind('@'); at != std::string_view::npos) autoritaet.remove_prefix(at + 1);
  if (autoritaet.starts_with('[')) return std::nullopt;
  std::string_view host = autoritaet.substr(0, autoritaet.find(':'));
  if (host.size() < autoritaet.size()) {
    std::string_view port = autoritaet.substr(host.size() + 1);
    if (port.size() > 5) return std::nullopt;
    for (char c : port)
      if (c < '0' || c > '9') return std::nullopt;
    if (!port.empty() && std::stoi(std::string(port)) > 65535) return std::nullopt;
  }
  auto h = prozentDekodiert(host);
  auto p = prozentDekodiert(pfad);
  if (!h || !p || h->empty()) return std::nullopt;
  for (char c : *h) {
    auto b = static_cast<unsigned char>(c);
    bool buchstabe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (b >= 0x80 || !(buchstabe || c == '-' || c == '.' || c == '_')) return std::nullopt;
  }
  t.host = klein(*h);
  t.pfad = std::move(*p);
  return t;
}

const std::string& dienstHost() {
  static const std::string host = [] {
    auto t = zerlegeUrl(dienstAdresse);
    return t ? t->host : std::string();
  }();
  return host;
}

}  // namespace

std::string dockKennungAusURL(std::string_view adresse) {
  auto t = zerlegeUrl(adresse);
  if (!t || t->schema != "https" || dienstHost().empty()) return "";
  if (t->host != dienstHost() && t->host != "www." + dienstHost()) return "";
  std::string_view p = t->pfad;
  while (p.starts_with('/')) p.remove_prefix(1);
  while (p.ends_with('/')) p.remove_suffix(1);
  size_t strich = p.find('/');
  if (strich == std::string_view::npos || p.substr(0, strich) != "dock") return "";
  std::string_view id = p.substr(strich + 1);
  if (id.empty() || id.find('/') != std::string_view::npos) return "";
  // A browser resolves dot segments ("%2e" included) before it loads the page.
  if (id == "." || id == "..") return "";
  return std::string(id);
}

bool gueltigerDock(const DockWunsch& d) { return !d.id.empty() && !d.titel.empty() && dockKennungAusURL(d.url) == d.id; }

}  // namespace vantiro
