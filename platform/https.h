#pragma once
#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantiro {

struct HttpsAnfrage {
  std::string methode = "GET";
  std::string adresse;  // only https addresses are fetched
  std::vector<std::pair<std::string, std::string>> kopfzeilen;
  std::string koerper;
  bool mitKoerper = false;
  std::chrono::milliseconds zeitlimit{12000};  // connecting, sending, headers and body together
  size_t maxBytes = 1024 * 1024;               // the body is read up to here, no further
  // Called as the body arrives: the bytes so far, and the length the reply
  // announced (0 when it announced none).
  std::function<void(size_t bytes, size_t gesamt)> fortschritt;
  // A transfer that stalls ends long before the time limit: when, over a
  // whole stretch of `stockDauer`, less than `stockRate` bytes a second
  // arrived (waiting for the headers counts as well); either at 0 turns it off.
  size_t stockRate = 1024;
  std::chrono::milliseconds stockDauer{30000};
  // Asked again and again while the request runs (at least once a second,
  // possibly from another thread): true ends it at once.
  std::function<bool()> abbrechen;
};

// What ended a transfer early, besides the connection and the time limit.
enum class HttpsAbbruch : unsigned char { keiner, stockt, abgebrochen };

struct HttpsAntwort {
  int status = 0;
  std::string koerper;
  bool ganz = false;  // the whole body arrived: neither cut at the cap nor broken off
  HttpsAbbruch abbruch = HttpsAbbruch::keiner;
  // Where a redirect (3xx) points, as the server wrote it or made absolute;
  // "" for none.
  std::string weiter;
};

// One request: redirects are followed only to the same https host and port
// (at most 10; any other is the 3xx reply itself), the same rule in both
// builds, for records and files alike; no cookies, the system's certificate
// store (plus the test CA of a test build). An error only when no reply came:
// no connection, a certificate that does not verify, the time limit. A stall
// or a cancel is a reply whose `abbruch` says so, with what arrived until
// then (status 0 when the headers had not come yet), so that callers tell
// them apart from a failure of the connection. A proxy on the way that asks
// for a login is a reply with status 407 (from the proxy, not the server).
std::expected<HttpsAntwort, std::string> https(const HttpsAnfrage& a);
// The backend's part: one request, no redirect followed.
std::expected<HttpsAntwort, std::string> httpsEinmal(const HttpsAnfrage& a);
// Whether both https addresses name the same host and port (no user part).
bool gleicherHost(std::string_view a, std::string_view b);

}  // namespace vantiro
