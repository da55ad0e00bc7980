#include <gtest/gtest.h>
#include <sodium.h>

#include "service/signiert.h"

namespace vantiro {
namespace {

std::string hex(std::string_view h) {
  std::string aus(h.size() / 2, '\0');
  sodium_hex2bin(reinterpret_cast<unsigned char*>(aus.data()), aus.size(), h.data(), h.size(), nullptr, nullptr, nullptr);
  return aus;
}
std::string b64(std::string_view bytes, bool auffuellen = true) {
  std::string aus(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(aus.data(), aus.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  aus.resize(aus.size() - 1);
  if (!auffuellen)
    while (aus.ends_with('=')) aus.pop_back();
  return aus;
}
std::string umschlag(const std::string& daten, const std::string& signatur) {
  return "{\"daten\": \"" + daten + "\", \"signatur\": \"" + signatur + "\"}";
}

// RFC 8032, section 7.1, tests 1 to 3.
TEST(Signiert, Rfc8032Vectors) {
  struct Vektor {
    const char *pk, *nachricht, *signatur;
  };
  const Vektor vektoren[] = {
      {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
      {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
  };
  for (const auto& v : vektoren) {
    std::string pk = b64(hex(v.pk)), n = hex(v.nachricht), s = hex(v.signatur);
    auto d = pruefeUmschlag(umschlag(b64(n), b64(s)), pk);
    ASSERT_TRUE(d) << v.pk;
    EXPECT_EQ(*d, n);
    std::string falsch = s;
    falsch[10] ^= 1;
    EXPECT_FALSE(pruefeUmschlag(umschlag(b64(n), b64(falsch)), pk));
  }
}

struct Schluessel {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  explicit Schluessel(unsigned char saat) {
    unsigned char s[crypto_sign_SEEDBYTES];
    std::fill(std::begin(s), std::end(s), saat);
    crypto_sign_seed_keypair(pk, sk, s);
  }
  std::string oeffentlich() const { return b64(std::string(reinterpret_cast<const char*>(pk), sizeof pk)); }
  std::string signiere(const std::string& daten) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(daten.data()), daten.size(), sk);
    return std::string(reinterpret_cast<const char*>(sig), sizeof sig);
  }
};

TEST(Signiert, EnvelopeChecks) {
  Schluessel echt(1), anders(2);
  const std::string stand = R"({"version": "0.2.0", "sha256": ")" + std::string(64, 'z') + "\"}";
  const std::string gut = umschlag(b64(stand), b64(echt.signiere(stand)));
  ASSERT_TRUE(pruefeUmschlag(gut, echt.oeffentlich()));
  auto s = pruefeStand(gut, echt.oeffentlich());
  ASSERT_TRUE(s) << "64 characters that are no hex digits are accepted here";
  EXPECT_EQ(s->version, "0.2.0");

  std::string mitUmbruch = b64(stand);
  mitUmbruch.insert(8, "\\r\\n");
  const std::pair<const char*, std::string> kaputt[] = {
      {"signed with another key", umschlag(b64(stand), b64(anders.signiere(stand)))},
      {"no padding", umschlag(b64(stand + "ab", false), b64(echt.signiere(stand + "ab")))},
      {"signature of 63 bytes", umschlag(b64(stand), b64(echt.signiere(stand).substr(0, 63)))},
      {"not JSON", gut.substr(0, gut.size() - 1)},
      {"no members", "{}"},
      {"signature as a number", "{\"daten\": \"" + b64(stand) + "\", \"signatur\": 5}"},
  };
  for (const auto& [name, text] : kaputt) EXPECT_FALSE(pruefeUmschlag(text, echt.oeffentlich())) << name;
  EXPECT_TRUE(pruefeUmschlag(umschlag(mitUmbruch, b64(echt.signiere(stand))), echt.oeffentlich())) << "line breaks";
  EXPECT_FALSE(pruefeUmschlag(gut, echt.oeffentlich().substr(4))) << "a key that is not 32 bytes";
  EXPECT_FALSE(pruefeUmschlag(gut)) << "the built-in key of this build is not the test key";

  for (const std::string& doc : {std::string(R"({"version": "", "sha256": ")") + std::string(64, 'a') + "\"}",
                                 std::string(R"({"version": "1.0", "sha256": ")") + std::string(63, 'a') + "\"}",
                                 std::string("[1]")})
    EXPECT_FALSE(pruefeStand(umschlag(b64(doc), b64(echt.signiere(doc))), echt.oeffentlich())) << doc;
}

// The same key signs the program's and the plugin's records: each says what
// it is for by its members (or a purpose member), and a document with two
// members of one name, which readers take differently, is refused whole.
TEST(Signiert, ARecordIsOnlyForItsPurposeAndHasEachKeyOnce) {
  Schluessel echt(1);
  const std::string sha = std::string(64, 'a');
  auto signiert = [&](const std::string& doc) { return umschlag(b64(doc), b64(echt.signiere(doc))); };
  const std::pair<std::string, bool> faelle[] = {
      {R"({"version": "1.4.0", "sha256": ")" + sha + "\"}", true},
      {R"({"version": "1.4.0", "sha256": ")" + sha + R"(", "zweck": "programm"})", true},
      {R"({"version": "1.4.0", "sha256": ")" + sha + R"(", "zweck": "plugin"})", false},
      {R"({"version": "1.4.0", "datei": "vantiro-1.4.0.zip", "sha256": ")" + sha + R"(", "obsMin": "30.0"})", false},
      {R"({"version": "1.4.0", "sha256": ")" + sha + R"(", "obsMax": "31"})", false},
      {R"({"version": "0.0.1", "version": "9.0.0", "sha256": ")" + sha + "\"}", false},
      {R"({"version": "1.4.0", "Version": "9.0.0", "sha256": ")" + sha + "\"}", false},
      {R"({"version": "1.4.0", "sha256": ")" + sha + R"(", "x": {"a": 1, "a": 2}})", false},
  };
  for (const auto& [doc, gilt] : faelle) EXPECT_EQ(pruefeStand(signiert(doc), echt.oeffentlich()).has_value(), gilt) << doc;
  // Two signatures in one envelope.
  const std::string stand = faelle[0].first;
  EXPECT_FALSE(pruefeUmschlag("{\"daten\": \"" + b64(stand) + "\", \"signatur\": \"" + b64(echt.signiere(stand)) +
                                  "\", \"signatur\": \"" + b64(echt.signiere("anders")) + "\"}",
                              echt.oeffentlich()));
}

// An envelope nested deeper than any stack would hold is refused, not a crash:
// the body of a release record comes from the network before its signature is checked.
TEST(Signiert, DeeplyNestedEnvelopeIsRefused) {
  EXPECT_FALSE(pruefeUmschlag(std::string(200000, '[')));
  EXPECT_FALSE(pruefeStand("{\"daten\":" + std::string(200000, '[')));
}

TEST(Signiert, VersionOrder) {
  struct Fall {
    const char *a, *b;
    bool kleiner;
  };
  const Fall faelle[] = {
      {"0.1.0", "0.1.0", false}, {"0.1", "0.1.0", false}, {"0.1.0", "0.1", false}, {"0.1.0", "0.1.1", true},
      {"0.9", "0.10", true},     {"", "0.0.1", true},     {"1.0.0", "", false},   {"V1.2", "1.2", true},
      {"1.2-beta", "1.2", true}, {"+1.0", "1.0", false},  {"-1", "0", true},      {"1..2", "1.0.2", false},
      {"99999999999999999999", "9223372036854775807", false},
      {"9223372036854775806", "99999999999999999999", true},
      {"-99999999999999999999", "-9223372036854775808", false},
      {"-9223372036854775808", "-9223372036854775807", true},
      // Past 2^64 the value stays the largest; it must not wrap around.
      {"18446744073709551616", "9223372036854775807", false},
      {"20000000000000000000", "9223372036854775807", false},
      {"9223372036854775806", "184467440737095516160", true},
  };
  for (const auto& f : faelle) EXPECT_EQ(versionKleiner(f.a, f.b), f.kleiner) << f.a << " < " << f.b;
}

}  // namespace
}  // namespace vantiro
