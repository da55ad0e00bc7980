#include "platform/browser.h"
#include "platform/prozess.h"

namespace vantiro {

// xdg-open hands the address on and ends, with an exit code other than 0
// when no browser took it. Some openers stay while the browser runs: one
// still running after 3 s has handed the address on.
std::expected<void, std::string> oeffneMitSystem(const std::string& adresse) {
  if (!webAdresse(adresse)) return std::unexpected("not a web address: " + adresse);
  int code = 0, gefragt = 0;
  auto stand = starteBisBereit(Kind{.programm = "xdg-open", .argumente = {adresse}}, [&] { return ++gefragt > 30; },
                               std::chrono::seconds(10), &code);
  if (!stand) return std::unexpected(stand.error());
  if (*stand == KindStand::beendet && code != 0) return std::unexpected("xdg-open ended with code " + std::to_string(code));
  return {};
}

}  // namespace vantiro
