#pragma once
#include <string>
#include <vector>

namespace vantiro {

// One dock as the service describes it.
struct DockWunsch {
  std::string id;
  std::string titel;
  std::string url;
};

// The connection to the service: the streamer's channel and its docks.
struct Verbindung {
  std::string kanal;
  std::vector<DockWunsch> docks;
};

// A pairing in progress; held in memory only.
struct Koppel {
  std::string code;
  std::string geheim;
  std::string kennwort;
  std::string adresse;
};

// A program release record.
struct Stand {
  std::string version;
  std::string sha256;
};

}  // namespace vantiro
