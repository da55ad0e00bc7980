#include <curl/curl.h>

#include <mutex>

#include "core/konfig.h"
#include "platform/https.h"
#include "platform/https_stock.h"

namespace vantiro {

namespace {

struct Empfang {
  std::string* koerper;
  size_t max;
  CURL* c;
  const std::function<void(size_t, size_t)>* fortschritt;
  const std::function<bool()>* abbrechen;
  Stockung stockung;
  HttpsAbbruch abbruch = HttpsAbbruch::keiner;
};

// libcurl calls this about once a second even while nothing arrives, in every
// step from connecting on. Its own low-speed limit would end with the same
// code as the time limit, so the stall is kept here.
int pruefe(void* ziel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* e = static_cast<Empfang*>(ziel);
  if (*e->abbrechen && (*e->abbrechen)()) {
    e->abbruch = HttpsAbbruch::abgebrochen;
    return 1;
  }
  if (e->stockung.stockt(e->koerper->size(), std::chrono::steady_clock::now())) {
    e->abbruch = HttpsAbbruch::stockt;
    return 1;
  }
  return 0;
}

size_t empfange(char* daten, size_t groesse, size_t anzahl, void* ziel) {
  auto* e = static_cast<Empfang*>(ziel);
  size_t n = groesse * anzahl;
  size_t platz = e->max - e->koerper->size();
  e->koerper->append(daten, std::min(n, platz));
  if (*e->fortschritt) {
    curl_off_t gesamt = -1;
    curl_easy_getinfo(e->c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &gesamt);
    (*e->fortschritt)(e->koerper->size(), gesamt > 0 ? static_cast<size_t>(gesamt) : 0);
  }
  // At the cap the transfer stops: the rest is never read.
  return n <= platz ? n : 0;
}

}  // namespace

std::expected<HttpsAntwort, std::string> httpsEinmal(const HttpsAnfrage& a) {
  static std::once_flag einmal;
  std::call_once(einmal, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (!a.adresse.starts_with("https://")) return std::unexpected("not an https address: " + a.adresse);
  CURL* c = curl_easy_init();
  if (!c) return std::unexpected(std::string("curl_easy_init failed"));
  HttpsAntwort antwort;
  Empfang empfang{&antwort.koerper, a.maxBytes, c, &a.fortschritt, &a.abbrechen,
                  Stockung(a.stockRate, a.stockDauer, std::chrono::steady_clock::now())};
  curl_slist* kopf = nullptr;
  for (const auto& [name, wert] : a.kopfzeilen) kopf = curl_slist_append(kopf, (name + ": " + wert).c_str());
  kopf = curl_slist_append(kopf, "Expect:");
  curl_easy_setopt(c, CURLOPT_URL, a.adresse.c_str());
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, a.methode.c_str());
  if (a.mitKoerper) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, a.koerper.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(a.koerper.size()));
  } else if (a.methode == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, kopf);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(a.zeitlimit.count()));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // A test build trusts its test CA; a release build only the system's roots.
  if (!testZertifikat.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, std::string(testZertifikat).c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, empfange);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &empfang);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, pruefe);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &empfang);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  CURLcode r = curl_easy_perform(c);
  long status = 0, tunnel = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(c, CURLINFO_HTTP_CONNECTCODE, &tunnel);
  // curl makes the redirect's address absolute without following it.
  if (char* weiter = nullptr; curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &weiter) == CURLE_OK && weiter)
    antwort.weiter = weiter;
  curl_slist_free_all(kopf);
  curl_easy_cleanup(c);
  antwort.status = static_cast<int>(status);
  if (r == CURLE_ABORTED_BY_CALLBACK && empfang.abbruch != HttpsAbbruch::keiner) {
    antwort.abbruch = empfang.abbruch;
    return antwort;
  }
  // Once the headers are in, a body cut at the cap or broken off (also by
  // the time limit) still counts as a reply with the bytes read until then.
  bool abgerissen = r == CURLE_WRITE_ERROR || r == CURLE_OPERATION_TIMEDOUT || r == CURLE_PARTIAL_FILE ||
                    r == CURLE_RECV_ERROR;
  bool antwortDa = r == CURLE_OK || (abgerissen && status > 0);
  if (!antwortDa && tunnel == 407) {
    // The proxy's reply, as WinHTTP gives it.
    antwort.status = 407;
    return antwort;
  }
  if (!antwortDa) return std::unexpected(std::string(curl_easy_strerror(r)));
  antwort.ganz = r == CURLE_OK;
  return antwort;
}

}  // namespace vantiro
