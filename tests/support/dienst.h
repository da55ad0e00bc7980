#pragma once
// Talking to the service stand-in of the test run, which listens on the
// service base address of the test build.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>

#include <string>
#include <string_view>

#include "core/konfig.h"
#include "core/text.h"
#include "platform/https.h"

namespace vantiro::test {

// The host of the service base address this build was made with.
inline std::string dienstHost() {
  std::string_view a = dienstAdresse;
  a.remove_prefix(a.find("//") + 2);
  return std::string(a.substr(0, a.find_first_of(":/")));
}

// The plain dock address of the service for an id.
inline std::string dockAdresse(const std::string& id) { return "https://" + dienstHost() + "/dock/" + id; }

// A request to the stand-in's control paths (/steuer/…); expects 200. `basis`:
// the stand-in of another build (the update test drives both).
inline HttpsAntwort steuere(const std::string& methode, const std::string& pfad, const std::string& koerper = "",
                            const std::string& basis = std::string(dienstAdresse)) {
  auto r = https({.methode = methode,
                  .adresse = basis + pfad,
                  .kopfzeilen = {{"Content-Type", "application/octet-stream"}},
                  .koerper = koerper,
                  .mitKoerper = methode != "GET"});
  EXPECT_TRUE(r) << r.error();
  if (r) {
    EXPECT_EQ(r->status, 200) << pfad;
  }
  return r ? *r : HttpsAntwort{};
}

// Places a file on the stand-in at the path; the stand-in serves it by GET.
inline void legeAb(const std::string& pfad, const std::string& inhalt, const std::string& basis = std::string(dienstAdresse)) {
  steuere("PUT", "/steuer/datei?pfad=" + pfad, inhalt, basis);
}

// The test builds carry the public key of a test signer; its secret half is
// here. The signed envelope of the document; another `saat` signs with a key
// the build does not know.
inline std::string signiertMitTestschluessel(const std::string& daten, unsigned char saatByte = 0x5a) {
  unsigned char saat[crypto_sign_SEEDBYTES], pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  std::fill(std::begin(saat), std::end(saat), saatByte);
  crypto_sign_seed_keypair(pk, sk, saat);
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(daten.data()), daten.size(), sk);
  auto b64 = [](const unsigned char* b, size_t n) {
    std::string aus(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(aus.data(), aus.size(), b, n, sodium_base64_VARIANT_ORIGINAL);
    aus.pop_back();
    return aus;
  };
  return "{\"daten\": \"" + b64(reinterpret_cast<const unsigned char*>(daten.data()), daten.size()) +
         "\", \"signatur\": \"" + b64(sig, sizeof sig) + "\"}";
}

// A plugin release on the stand-in: its signed record and its package.
inline void legePluginAb(const std::string& version, const std::string& paket, const std::string& obsMin = "28.0",
                         const std::string& obsMax = "", const std::string& datei = "vantiro-test.zip") {
  legeAb("/uploads/obs-plugin/stand.json",
         signiertMitTestschluessel("{\"version\":\"" + version + "\",\"datei\":\"" + datei + "\",\"sha256\":\"" +
                                   vantiro::sha256Hex(paket) + "\",\"obsMin\":\"" + obsMin + "\",\"obsMax\":\"" + obsMax + "\"}"));
  legeAb("/uploads/obs-plugin/" + datei, paket);
}

}  // namespace vantiro::test
