#include "service/signiert.h"

#include <rapidjson/document.h>
#include <sodium.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "core/jsonlesen.h"

namespace vantiro {

namespace {

// A version part as a signed 64-bit integer, saturating; 0 when it is none.
std::int64_t teilWert(std::string_view t) {
  bool negativ = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negativ = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return 0;
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  std::uint64_t wert = 0;
  bool zuGross = false;
  for (char c : t) {
    if (c < '0' || c > '9') return 0;
    // Checked before the step, which would otherwise wrap around past 2^64.
    if (!zuGross && wert > (static_cast<std::uint64_t>(max) + 1) / 10) zuGross = true;
    if (!zuGross) {
      wert = wert * 10 + static_cast<unsigned>(c - '0');
      if (wert > static_cast<std::uint64_t>(max) + 1) zuGross = true;
    }
  }
  if (negativ) return zuGross || wert > static_cast<std::uint64_t>(max) ? std::numeric_limits<std::int64_t>::min()
                                                                          : -static_cast<std::int64_t>(wert);
  return zuGross || wert > static_cast<std::uint64_t>(max) ? max : static_cast<std::int64_t>(wert);
}

std::vector<std::string_view> teile(std::string_view v) {
  std::vector<std::string_view> aus;
  size_t a = 0;
  for (;;) {
    size_t p = v.find('.', a);
    aus.push_back(v.substr(a, p == std::string_view::npos ? std::string_view::npos : p - a));
    if (p == std::string_view::npos) return aus;
    a = p + 1;
  }
}

}  // namespace

std::vector<std::int64_t> versionsTeile(std::string_view v) {
  std::vector<std::int64_t> werte;
  for (auto t : teile(v)) werte.push_back(teilWert(t));
  return werte;
}

std::optional<std::string> base64Dekodiert(std::string_view text) {
  if (sodium_init() < 0) return std::nullopt;
  std::string aus(text.size() / 4 * 3 + 3, '\0');
  size_t laenge = 0;
  const char* ende = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(aus.data()), aus.size(), text.data(), text.size(), "\r\n",
                        &laenge, &ende, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      ende != text.data() + text.size())
    return std::nullopt;
  aus.resize(laenge);
  return aus;
}

std::optional<std::string> pruefeUmschlag(std::string_view umschlag, std::string_view schluessel) {
  rapidjson::Document d;
  d.Parse(umschlag.data(), umschlag.size());
  if (d.HasParseError() || !d.IsObject() || doppelteSchluessel(d)) return std::nullopt;
  auto pk = base64Dekodiert(schluessel);
  if (!pk || pk->size() != crypto_sign_PUBLICKEYBYTES) return std::nullopt;
  auto daten = base64Dekodiert(jsonTextOderLeer(d, "daten"));
  auto signatur = base64Dekodiert(jsonTextOderLeer(d, "signatur"));
  if (!daten || !signatur || signatur->size() != crypto_sign_BYTES) return std::nullopt;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signatur->data()),
                                  reinterpret_cast<const unsigned char*>(daten->data()), daten->size(),
                                  reinterpret_cast<const unsigned char*>(pk->data())) != 0)
    return std::nullopt;
  return daten;
}

std::optional<Stand> pruefeStand(std::string_view umschlag, std::string_view schluessel) {
  auto daten = pruefeUmschlag(umschlag, schluessel);
  if (!daten) return std::nullopt;
  rapidjson::Document d;
  d.Parse(daten->data(), daten->size());
  if (d.HasParseError() || !d.IsObject() || doppelteSchluessel(d)) return std::nullopt;
  // The same key signs the plugin's record: one with its members (or that
  // says it is for something else) is no release of this program.
  if (jsonMember(d, "datei") || jsonMember(d, "obsMin") || jsonMember(d, "obsMax")) return std::nullopt;
  if (const auto* zweck = jsonMember(d, "zweck"); zweck && !(zweck->IsString() && jsonTextVon(*zweck) == "programm"))
    return std::nullopt;
  Stand s{jsonTextOderLeer(d, "version"), jsonTextOderLeer(d, "sha256")};
  if (s.version.empty() || s.sha256.size() != 64) return std::nullopt;
  return s;
}

bool versionKleiner(std::string_view a, std::string_view b) {
  auto ta = versionsTeile(a), tb = versionsTeile(b);
  for (size_t i = 0; i < std::max(ta.size(), tb.size()); ++i) {
    std::int64_t x = i < ta.size() ? ta[i] : 0;
    std::int64_t y = i < tb.size() ? tb[i] : 0;
    if (x != y) return x < y;
  }
  return false;
}

}  // namespace vantiro
