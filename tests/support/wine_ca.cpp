// Windows tests: the stand-in's test CA joins the current user's root store
// of the test prefix before any test runs, so that WinHTTP trusts the
// stand-in the way a release trusts the real service. Product code is unchanged.
#include <gtest/gtest.h>
#include <windows.h>
#include <wincrypt.h>

#include <fstream>
#include <sstream>

#include "core/konfig.h"
#include "platform/https.h"
#include "platform/ordner.h"

namespace {

struct TestCa : ::testing::Environment {
  void SetUp() override {
    auto ordner = vantiro::umgebung("VANTIRO_TEST_CA_ORDNER");
    ASSERT_TRUE(ordner) << "VANTIRO_TEST_CA_ORDNER is not set";
    std::string pfad = "Z:" + *ordner + "/ca.pem";
    std::ifstream datei(pfad, std::ios::binary);
    std::stringstream pem;
    pem << datei.rdbuf();
    ASSERT_FALSE(pem.str().empty()) << pfad;
    DWORD laenge = 0;
    ASSERT_TRUE(CryptStringToBinaryA(pem.str().c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &laenge, nullptr, nullptr));
    std::string der(laenge, '\0');
    CryptStringToBinaryA(pem.str().c_str(), 0, CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &laenge,
                         nullptr, nullptr);
    HCERTSTORE speicher = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    ASSERT_TRUE(speicher);
    ASSERT_TRUE(CertAddEncodedCertificateToStore(speicher, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                                 laenge, CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
    CertCloseStore(speicher, 0);
  }
};

const auto* angemeldet = ::testing::AddGlobalTestEnvironment(new TestCa);

TEST(WineCa, TheStandInIsTrusted) {
  auto r = vantiro::https({.adresse = std::string(vantiro::dienstAdresse) + "/test/status?c=200"});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 200);
}

}  // namespace
