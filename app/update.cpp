#include "app/update.h"

#include <mutex>
#include <utility>

#include "core/json.h"
#include "core/konfig.h"
#include "update/selbst.h"

namespace vantiro {

std::expected<std::string, Fehler> selbstUpdate(App& app, const Anfrage&) {
  // Taken once: a release is never installed twice, and after a failure it is
  // offered again only by the next start.
  std::shared_ptr<const Stand> stand;
  {
    std::lock_guard lock(app.zMu);
    stand = std::exchange(app.update, nullptr);
  }
  if (!stand) return JsonObjekt().feld("ok", jsonBool(false)).text();
  std::lock_guard update(app.updateMu);
  if (auto s = SelbstUpdateVon(std::string(dienstAdresse) + "/uploads/tarnel/vantiro-fuer-OBS.exe", stand->sha256); !s)
    return std::unexpected(s.error());
  return JsonObjekt().feld("ok", jsonBool(true)).text();
}

}  // namespace vantiro
