#pragma once
#include <string>
#include <string_view>

namespace vantiro {

// ASCII letters in lower case; every other byte unchanged.
inline std::string klein(std::string_view s) {
  std::string aus(s);
  for (auto& c : aus)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return aus;
}

// The text without leading and trailing Unicode white space.
std::string_view trimme(std::string_view s);

}  // namespace vantiro
