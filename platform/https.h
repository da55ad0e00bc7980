#pragma once
#include <chrono>
#include <expected>
#include <functional>
#include <string>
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
};

struct HttpsAntwort {
  int status = 0;
  std::string koerper;
  bool ganz = false;  // the whole body arrived: neither cut at the cap nor broken off
};

// One request: at most 10 redirects, no cookies, the system's certificate
// store (plus the test CA of a test build). An error only when no reply came:
// no connection, a certificate that does not verify, the time limit.
std::expected<HttpsAntwort, std::string> https(const HttpsAnfrage& a);

}  // namespace vantiro
