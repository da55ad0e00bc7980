#pragma once
#include <expected>
#include <string>

namespace vantiro {

// An error that can reach the user: one complete sentence, in the language
// that was current when it was made.
struct Fehler {
  std::string text;
};

inline std::unexpected<Fehler> fehler(std::string text) { return std::unexpected(Fehler{std::move(text)}); }

}  // namespace vantiro
