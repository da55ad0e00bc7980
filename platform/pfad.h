#pragma once
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vantiro {

// UTF-8 text ⇄ file-system path. On Windows a plain std::string would be read
// in the ANSI code page, which breaks names like "Vantiro für OBS".
std::filesystem::path pfad(std::string_view utf8);
std::string utf8(const std::filesystem::path& p);

}  // namespace vantiro

namespace vantiro {

// The separator of the platform's paths: "\" on Windows, "/" elsewhere.
#ifdef _WIN32
inline constexpr char trenner = '\\';
#else
inline constexpr char trenner = '/';
#endif

// Lexical cleaning in the platform's manner: separators unified (on Windows
// "/" becomes "\"), repeated ones collapsed, "." dropped, ".." cancelling the
// element before it, no trailing separator except at a root; "" becomes ".".
std::string saeubere(std::string_view p);

// The parts joined with the separator, then cleaned; empty parts are skipped.
std::string verbinde(std::initializer_list<std::string_view> teile);

// The folder that holds the path (cleaned), as filepath.Dir does.
std::string elternOrdner(std::string_view p);

}  // namespace vantiro
