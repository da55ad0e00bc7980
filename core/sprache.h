#pragma once
#include <string>
#include <string_view>

namespace vantiro {

// The process-wide language: written by request tasks, read everywhere.
enum class Sprache : unsigned char { de, en };

Sprache sprache();
void setzeSprachwert(Sprache s);

// Picks the German or the English text in the language current right now.
std::string zweisprachig(std::string_view de, std::string_view en);

}  // namespace vantiro
