#include "service/dockadresse.h"

#include <optional>

#include "core/konfig.h"
#include "core/text.h"

namespace vantiro {

namespace {

std::optional<std::string> prozentDekodiert(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string aus;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      aus += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    int a = hex(s[i + 1]), b = hex(s[i + 2]);
    if (a < 0 || b < 0) return std::nullopt;
    aus += static_cast<char>(a * 16 + b);
    i += 2;
  }
  return aus;
}

struct UrlTeile {
  std::string schema;  // lower case
  std::string host;    // lower case, without port and brackets
  std::string pfad;    // decoded
};

// The parts of an absolute URL that a dock address is judged by.
std::optional<UrlTeile> zerlegeUrl(std::string_view url) {
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  url = url.substr(0, url.find('#'));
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
  rest = rest.substr(0, rest.find('?'));
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  size_t strich = rest.find('/');
  std::string_view autoritaet = rest.substr(0, strich);
  std::string_view pfad = strich == std::string_view::npos ? std::string_view() : rest.substr(strich);
  if (size_t at = autoritaet.rfind('@'); at != std::string_view::npos) autoritaet.remove_prefix(at + 1);
  std::string_view host = autoritaet, port;
  if (autoritaet.starts_with("[")) {
    size_t zu = autoritaet.find(']');
    if (zu == std::string_view::npos) return std::nullopt;
    host = autoritaet.substr(1, zu - 1);
    port = autoritaet.substr(zu + 1);
  } else if (size_t p = autoritaet.rfind(':'); p != std::string_view::npos) {
    host = autoritaet.substr(0, p);
    port = autoritaet.substr(p);
  }
  if (!port.empty()) {
    if (port[0] != ':') return std::nullopt;
    for (char c : port.substr(1))
      if (c < '0' || c > '9') return std::nullopt;
  }
  auto h = prozentDekodiert(host);
  auto p = prozentDekodiert(pfad);
  if (!h || !p) return std::nullopt;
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
  return std::string(id);
}

bool gueltigerDock(const DockWunsch& d) { return !d.id.empty() && !d.titel.empty() && dockKennungAusURL(d.url) == d.id; }

}  // namespace vantiro
