// Every request of the page, by path. A new request: its handler in the file
// of its group (app/<group>.cpp), and one line here.
#include "app/app.h"
#include "app/einrichten.h"
#include "app/koppeln.h"
#include "app/obs.h"
#include "app/server.h"
#include "app/update.h"

namespace vantiro {

const std::vector<std::pair<std::string, Handler>>& routen() {
  static const std::vector<std::pair<std::string, Handler>> tabelle = {
      {"/api/stand", stand},
      {"/api/verbinden", verbinden},
      {"/api/trennen", trennen},
      {"/api/einrichten", einrichten},
      {"/api/entfernen", entfernen},
      {"/api/abbrechen", abbrechen},
      {"/api/obs-starten", obsStarten},
      {"/api/ordner", ordnerWaehlen},
      {"/api/zeigen", sicherungZeigen},
      {"/api/selbst-update", selbstUpdate},
      {std::string(einloesePfad), einloesen},
  };
  return tabelle;
}

}  // namespace vantiro
