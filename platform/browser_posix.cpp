#include "platform/browser.h"
#include "platform/pfad.h"
#include "platform/prozess.h"

namespace vantiro {

namespace {

// xdg-open hands the address on and ends, with an exit code other than 0
// when no program took it. Some openers stay while the browser runs: one
// still running after 3 s has handed the address on.
std::expected<void, std::string> xdgOeffne(const std::string& was) {
  int code = 0, gefragt = 0;
  auto stand = starteBisBereit(Kind{.programm = "xdg-open", .argumente = {was}}, [&] { return ++gefragt > 30; },
                               std::chrono::seconds(10), &code);
  if (!stand) return std::unexpected(stand.error());
  if (*stand == KindStand::beendet && code != 0) return std::unexpected("xdg-open ended with code " + std::to_string(code));
  return {};
}

}  // namespace

std::expected<void, std::string> oeffneMitSystem(const std::string& adresse) {
  if (!webAdresse(adresse)) return std::unexpected("not a web address: " + adresse);
  return xdgOeffne(adresse);
}

std::expected<void, std::string> zeigeImDateimanager(const std::string& pfad) {
  // The desktop's file managers take no selection through xdg-open: the folder that holds it.
  std::error_code ec;
  return xdgOeffne(std::filesystem::is_directory(vantiro::pfad(pfad), ec) ? pfad : elternOrdner(pfad));
}

}  // namespace vantiro
