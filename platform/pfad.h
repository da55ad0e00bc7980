#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace vantiro {

// UTF-8 text ⇄ file-system path. On Windows a plain std::string would be read
// in the ANSI code page, which breaks names like "Vantiro für OBS".
std::filesystem::path pfad(std::string_view utf8);
std::string utf8(const std::filesystem::path& p);

}  // namespace vantiro
