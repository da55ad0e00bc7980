/*
 * Maps a language id by its low ten bits, the primary language: 0x0407 and 0x0C07 both give 0x07,
 * so German.
 */
#include "platform/uisprache.h"

namespace vantiro {

std::optional<Sprache> spracheAusKennung(std::uint16_t kennung) {
  if ((kennung & 0x3FF) == 0x07) return Sprache::de;
  if (kennung != 0) return Sprache::en;
  return std::nullopt;
}

}  // namespace vantiro
