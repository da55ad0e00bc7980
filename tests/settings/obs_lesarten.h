#pragma once
// Layouts of an OBS settings file that OBS's own INI reader reads otherwise
// than a plain one would, with the dock list each version of OBS reads from
// them. Shared by the tests of the program's model and the test against
// libobs itself.
#include <optional>
#include <string>

namespace vantiro::test {

struct ObsLesart {
  const char* name;
  std::string inhalt;
  std::optional<std::string> bis29_0;  // what OBS 28.0–29.0 reads; nothing: no key
  std::optional<std::string> ab29_1;   // what OBS 29.1 and later reads
};

inline const ObsLesart obsLesarten[] = {
    {"plain", "[General]\nA=1\n\n[BasicWindow]\nExtraBrowserDocks=A\n", "A", "A"},
    {"CR LF and a byte order mark", "\xEF\xBB\xBF[BasicWindow]\r\nExtraBrowserDocks=A\r\nB=1\r\n", "A", "A"},
    {"key in the first of two sections", "[BasicWindow]\nExtraBrowserDocks=A\n[X]\nY=1\n[BasicWindow]\ngeometry=1\n", "A",
     std::nullopt},
    {"key in both sections", "[BasicWindow]\nExtraBrowserDocks=A\n[BasicWindow]\nExtraBrowserDocks=B\n", "A", "B"},
    {"key in the second section only", "[BasicWindow]\ngeometry=1\n[BasicWindow]\nExtraBrowserDocks=B\n", "B", "B"},
    {"key twice in one section", "[BasicWindow]\nExtraBrowserDocks=A\nX=1\nExtraBrowserDocks=B\n", "A", "B"},
    {"an empty value first", "[BasicWindow]\nExtraBrowserDocks=\nExtraBrowserDocks=B\n", "", "B"},
    {"section in other letter case", "[basicwindow]\nExtraBrowserDocks=A\n", "A", std::nullopt},
    {"key in other letter case", "[BasicWindow]\nextrabrowserdocks=A\n", "A", std::nullopt},
    {"comment after the header", "[BasicWindow] ; mine\nExtraBrowserDocks=A\n", "A", "A"},
    {"key on the header's line", "[BasicWindow]ExtraBrowserDocks=A\n", "A", "A"},
    {"lone CR as line end", "[General]\rA=1\r[BasicWindow]\rExtraBrowserDocks=A\r", "A", "A"},
    {"a [] line ends the reading", "[General]\nA=1\n[]\n[BasicWindow]\nExtraBrowserDocks=A\n", std::nullopt,
     std::nullopt},
    {"a NUL byte ends the reading", std::string("[General]\nA=1") + '\0' + "\n[BasicWindow]\nExtraBrowserDocks=A\n", std::nullopt,
     std::nullopt},
    {"blanks before the key", "[BasicWindow]\n  \tExtraBrowserDocks=A\n", "A", "A"},
    {"blanks around the equals sign", "[BasicWindow]\nExtraBrowserDocks = A\n", std::nullopt, std::nullopt},
    {"blanks inside the brackets", "[ BasicWindow ]\nExtraBrowserDocks=A\n", std::nullopt, std::nullopt},
    {"a commented key", "[BasicWindow]\n#ExtraBrowserDocks=A\n", std::nullopt, std::nullopt},
    {"trailing blanks stay in the value", "[BasicWindow]\nExtraBrowserDocks=A  \n", "A  ", "A  "},
    {"before any header", "ExtraBrowserDocks=A\n[BasicWindow]\nB=1\n", std::nullopt, std::nullopt},
    {"a name without \"=\" as the file's last bytes", "[BasicWindow]\nExtraBrowserDocks=A\nExtraBrowserDocks", "A", ""},
    {"the same with a line end after it", "[BasicWindow]\nExtraBrowserDocks=A\nExtraBrowserDocks\n", "A", "A"},
    {"the same with a CR after it", "[BasicWindow]\nExtraBrowserDocks=A\nExtraBrowserDocks\r", "A", "A"},
    {"a name without \"=\" before a NUL byte",
     std::string("[BasicWindow]\nExtraBrowserDocks=A\nExtraBrowserDocks") + '\0' + "\nX=1\n", "A", ""},
};

}  // namespace vantiro::test
