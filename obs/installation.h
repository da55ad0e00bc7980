#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vantiro {

// One OBS Studio installation, installed ("normal") or portable.
struct Installation {
  std::string Art;
  std::string Programm;
  std::string Ordner;
  std::string Name;
  bool Laeuft = false;
  std::string Version;
  std::string Datei;
  std::string Grund;
  std::vector<std::string> Vorhanden;
  std::int64_t FremdDocks = 0;
  std::string Plugin;
};

// Every key is always written; "vorhanden" is null when empty.
std::string installationJSON(const Installation& i);

}  // namespace vantiro
