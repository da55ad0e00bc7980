#include <gtest/gtest.h>
#include <sodium.h>

#include "app/app.h"
#include "core/konfig.h"
#include "tests/support/dienst.h"
#include "update/stand.h"

namespace vantiro {
namespace {

void legeAb(const std::string& pfad, const std::string& inhalt) { test::steuere("PUT", "/steuer/datei?pfad=" + pfad, inhalt); }

// The test builds carry the public key of a test signer; its secret half is here.
std::string signiertMitTestschluessel(const std::string& daten) {
  unsigned char saat[crypto_sign_SEEDBYTES], pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  std::fill(std::begin(saat), std::end(saat), 0x5a);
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

TEST(Update, CheckOffersOnlyANewerSignedRelease) {
  const std::pair<std::string, bool> faelle[] = {{"0.2.0", true}, {"0.1.0", false}, {"0.0.9", false}};
  for (const auto& [version, neuer] : faelle) {
    legeAb("/uploads/tarnel/stand.json", signiertMitTestschluessel("{\"version\":\"" + version + "\",\"sha256\":\"" + std::string(64, 'a') + "\"}"));
    auto s = LadeStand();
    ASSERT_TRUE(s) << version;
    EXPECT_EQ(s->version, version);
    auto app = NeueApp();
    pruefeUpdate(*app);
    EXPECT_EQ(app->update != nullptr, neuer) << version;
  }
}

}  // namespace
}  // namespace vantiro
