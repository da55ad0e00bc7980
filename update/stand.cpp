/*
 * Fetches the signed release record, checks it, and can compare its version with the running one.
 */
#include "update/stand.h"

#include "core/konfig.h"
#include "service/dienst.h"
#include "service/signiert.h"

namespace vantiro {

std::optional<Stand> LadeStand() {
  auto umschlag = holeSigniert(std::string(dienstAdresse) + "/uploads/tarnel/stand.json");
  if (!umschlag) return std::nullopt;
  return pruefeStand(*umschlag);
}

std::optional<Stand> neuererStand() {
  auto s = LadeStand();
  // Callers cannot tell a failed fetch or check from being up to date.
  if (!s || !versionKleiner(programmVersion, s->version)) return std::nullopt;
  return s;
}

}  // namespace vantiro
