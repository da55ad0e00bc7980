// libFuzzer target: signed documents. Any bytes, signed with the fuzzer's own
// key, come back unchanged and only under their own signature; as an envelope
// of their own they never verify. Two lines of the input are also two
// versions: the order stays strict, a missing part counts as 0, and a digit
// more never makes a plain number smaller.
#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "service/signiert.h"

using namespace vantiro;

namespace {

std::string b64(const unsigned char* b, size_t n) {
  std::string aus(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(aus.data(), aus.size(), b, n, sodium_base64_VARIANT_ORIGINAL);
  aus.pop_back();
  return aus;
}

struct Schluessel {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  std::string oeffentlich;
  Schluessel() {
    if (sodium_init() < 0) std::abort();
    unsigned char saat[crypto_sign_SEEDBYTES];
    for (auto& s : saat) s = 0x11;
    crypto_sign_seed_keypair(pk, sk, saat);
    oeffentlich = b64(pk, sizeof pk);
  }
  std::string signatur(std::string_view daten) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(daten.data()), daten.size(), sk);
    return b64(sig, sizeof sig);
  }
};

std::string umschlag(std::string_view daten, const std::string& signatur) {
  return "{\"daten\": \"" + b64(reinterpret_cast<const unsigned char*>(daten.data()), daten.size()) +
         "\", \"signatur\": \"" + signatur + "\"}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t groesse) {
  static const Schluessel s;
  std::string_view eingabe(reinterpret_cast<const char*>(bytes), groesse);

  // Raw input as an envelope: read without harm, never accepted (only this
  // harness holds its secret key, and it signed nothing here).
  if (pruefeUmschlag(eingabe) || pruefeUmschlag(eingabe, s.oeffentlich)) std::abort();
  if (pruefeStand(eingabe)) std::abort();

  std::string echt = umschlag(eingabe, s.signatur(eingabe));
  auto daten = pruefeUmschlag(echt, s.oeffentlich);
  if (!daten || *daten != eingabe) std::abort();
  if (pruefeUmschlag(echt)) std::abort();  // the build's key did not sign it
  std::string anders(eingabe);
  anders += 'x';
  if (pruefeUmschlag(umschlag(anders, s.signatur(eingabe)), s.oeffentlich)) std::abort();
  (void)pruefeStand(echt, s.oeffentlich);  // the record reader on any signed bytes

  size_t zeile = eingabe.find('\n');
  std::string_view a = eingabe.substr(0, zeile), b = zeile == std::string_view::npos ? "" : eingabe.substr(zeile + 1);
  if (versionKleiner(a, a) || (versionKleiner(a, b) && versionKleiner(b, a))) std::abort();
  // A missing part counts as 0; a digit more never makes a plain number smaller.
  std::string mitNull(a);
  mitNull += ".0";
  if (versionKleiner(a, mitNull) || versionKleiner(mitNull, a)) std::abort();
  if (!a.empty() && a.find_first_not_of("0123456789") == std::string_view::npos) {
    std::string laenger(a);
    laenger += '7';
    if (versionKleiner(laenger, a)) std::abort();
  }
  return 0;
}
