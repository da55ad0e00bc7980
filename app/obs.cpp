#include "app/obs.h"

#include <rapidjson/document.h>

#include <filesystem>
#include <mutex>
#include <optional>

#include "app/einrichten.h"
#include "core/json.h"
#include "core/jsonlesen.h"
#include "core/sprache.h"
#include "obs/portable.h"
#include "obs/steuerung.h"
#include "platform/browser.h"
#include "platform/datei.h"
#include "platform/pfad.h"
#include "platform/vergleich.h"
#include "settings/sicherung.h"

namespace vantiro {

std::expected<std::string, Fehler> obsStarten(App& app, const Anfrage& a) {
  Arbeit arbeit(app, "obs-starten", std::try_to_lock);  // not beside a set-up or an update
  if (!arbeit.haelt()) return std::unexpected(arbeitBesetzt(app));
  auto gewaehlt = waehle(app, auftragAus(a.koerper).Ordner);
  if (!gewaehlt) return std::unexpected(gewaehlt.error());
  // Whether it could be set up does not matter here.
  const Installation& i = gewaehlt->second;
  // The OBS that work closed for this folder starts again as the user ran it.
  std::optional<ProzessInfo> wie;
  {
    std::lock_guard lock(app.zMu);
    for (const auto& [ordner, p] : app.geschlossen)
      if (gleichOhneGross(ordner, i.Ordner)) wie = p;
  }
  // An OBS that runs already is not started a second time: the page says so.
  if (!i.Laeuft)
    if (auto s = StarteOBS(i, wie ? &*wie : nullptr); !s) return std::unexpected(s.error());
  return JsonObjekt().feld("ok", jsonBool(true)).feld("laeuftSchon", jsonBool(i.Laeuft)).text();
}

std::expected<std::string, Fehler> ordnerWaehlen(App& app, const Anfrage&) {
  // Waits for the user, as long as it takes; other requests go on meanwhile.
  auto ordner = ordnerDialog(zweisprachig("Ordner des portablen OBS wählen (darin liegen „bin“ und „config“)",
                                          "Pick the folder of the portable OBS (it contains “bin” and “config”)"));
  if (!ordner) return std::unexpected(ordner.error());
  if (ordner->empty()) return JsonObjekt().feld("abgebrochen", jsonBool(true)).text();
  auto i = portableAus(*ordner);
  if (!i)
    return fehler(zweisprachig("In diesem Ordner liegt kein portables OBS. Gesucht wird der Ordner, in dem die "
                               "Unterordner „bin“ und „config“ liegen.",
                               "There is no portable OBS in this folder. Pick the folder that contains the subfolders "
                               "“bin” and “config”."));
  {
    std::lock_guard lock(app.zMu);
    app.zusatz.push_back(i->Programm);
  }
  return JsonObjekt().feld("ordner", jsonString(i->Ordner)).text();
}

namespace {

// Whether the path names an entry that lies inside the backup folder, the
// folder compared by its identity on disk (letter case and links as the
// file system has them), never by text.
bool inSicherungen(const std::string& gewuenscht) {
  std::error_code ec;
  const auto ordner = pfad(sicherungsOrdner());
  auto p = std::filesystem::absolute(pfad(gewuenscht), ec);
  if (ec || !std::filesystem::exists(p, ec)) return false;
  for (p = p.parent_path(); !p.empty(); p = p.parent_path()) {
    if (std::filesystem::equivalent(p, ordner, ec)) return true;
    if (p == p.root_path()) break;
  }
  return false;
}

}  // namespace

std::expected<std::string, Fehler> sicherungZeigen(App&, const Anfrage& a) {
  std::string gewuenscht;
  {
    rapidjson::Document d;
    d.Parse(a.koerper.data(), a.koerper.size());
    if (!d.HasParseError() && d.IsObject()) gewuenscht = jsonTextOderLeer(d, "pfad");
  }
  if (gewuenscht.empty() || !inSicherungen(gewuenscht))
    return fehler(zweisprachig("Diese Sicherung liegt nicht mehr da, wo sie angelegt wurde.",
                               "This backup is no longer where it was made."));
  if (auto r = zeigeImDateimanager(gewuenscht); !r)
    return fehler(zweisprachig("Der Ordner der Sicherung ließ sich nicht öffnen. Ihren ganzen Pfad findest du unter „Details“.",
                               "The backup's folder could not be opened. Its whole path is under “Details”."),
                  r.error());
  return JsonObjekt().feld("ok", jsonBool(true)).text();
}

}  // namespace vantiro
