#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/konfig.h"
#include "core/typen.h"

namespace vantiro {

// The document inside a signed envelope {"daten": Base64, "signatur": Base64},
// when its Ed25519 signature verifies against the public key (Base64).
std::optional<std::string> pruefeUmschlag(std::string_view umschlag, std::string_view schluessel = signierSchluessel);

// The program's release record from an envelope, when usable.
std::optional<Stand> pruefeStand(std::string_view umschlag, std::string_view schluessel = signierSchluessel);

// Whether dotted version a is older than b; parts that are no integers count 0.
bool versionKleiner(std::string_view a, std::string_view b);
// The parts of a dotted version as versionKleiner reads them.
std::vector<std::int64_t> versionsTeile(std::string_view v);

// Strict Base64 (standard alphabet, padding required); line breaks ignored.
std::optional<std::string> base64Dekodiert(std::string_view text);

}  // namespace vantiro
