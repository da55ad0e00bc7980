#include <filesystem>

#include "platform/datei.h"
#include "platform/pfad.h"

namespace vantiro {

namespace fs = std::filesystem;

bool loescheDatei(const std::string& pfad) {
  std::error_code ec;
  return fs::remove(vantiro::pfad(pfad), ec);
}

std::expected<std::vector<OrdnerEintrag>, Fehler> listeOrdner(const std::string& pfad) {
  std::error_code ec;
  std::vector<OrdnerEintrag> liste;
  fs::directory_iterator it(vantiro::pfad(pfad), ec);
  if (ec) return fehler("open " + pfad + ": " + ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fehler("readdir " + pfad + ": " + ec.message());
    std::error_code ordnerFehler;
    liste.push_back({utf8(it->path().filename()), it->is_directory(ordnerFehler)});
  }
  if (ec) return fehler("readdir " + pfad + ": " + ec.message());
  return liste;
}

bool existiert(const std::string& pfad) {
  std::error_code ec;
  return fs::exists(vantiro::pfad(pfad), ec);
}

}  // namespace vantiro
