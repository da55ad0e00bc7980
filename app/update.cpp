#include "app/update.h"

#include <mutex>
#include <utility>

#include "core/json.h"
#include "core/konfig.h"
#include "update/selbst.h"
#include "update/stand.h"

namespace vantiro {

std::expected<std::string, Fehler> selbstUpdate(App& app, const Anfrage&) {
  // Never beside other work: the update ends this program, which would cut a
  // set-up in the middle (OBS closed, a plugin half written). The release
  // stays pending, and the page asks again once the work is done.
  Arbeit arbeit(app, "update", std::try_to_lock);
  if (!arbeit.haelt()) return JsonObjekt().feld("ok", jsonBool(false)).feld("spaeter", jsonBool(true)).text();
  // Taken once: a release is never installed twice, and after a failure it is
  // offered again only by the next start.
  std::shared_ptr<const Stand> stand;
  {
    std::lock_guard lock(app.zMu);
    if (app.updateHindernis.empty()) stand = std::exchange(app.update, nullptr);
  }
  if (!stand) return JsonObjekt().feld("ok", jsonBool(false)).text();
  bool gestartet = false;
  auto s = SelbstUpdateVon(std::string(dienstAdresse) + std::string(programmDownload), stand->sha256, &gestartet);
  if (!s) {
    // A release that checked out but did not run here is not tried again by
    // itself; a failed download is tried again at the next start.
    if (gestartet) merkeGescheitert({stand->version, s.error().text, s.error().grund});
    return std::unexpected(s.error());
  }
  // The process ends shortly: the work lock stays taken until then, so no
  // request that comes meanwhile begins work.
  arbeit.lock.release();
  return JsonObjekt().feld("ok", jsonBool(true)).text();
}

}  // namespace vantiro
