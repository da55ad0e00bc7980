#pragma once
// The set-up and removal requests, and what they share with starting OBS.
#include <expected>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "obs/steuerung.h"

namespace vantiro {

// The body of the set-up, removal and start requests.
struct Auftrag {
  std::string Ordner;
  std::vector<std::string> Docks;
  bool Schliessen = false;
  bool KeinStream = false;
};
// Reads as far as it can: a member of the wrong type leaves only its field
// empty, a body that is no JSON leaves all of them empty.
Auftrag auftragAus(std::string_view koerper);

// The whole installation list and a copy of the chosen installation: the one
// whose folder equals `ordner` without regard to case, or with an empty
// `ordner` the only one there is.
std::expected<std::pair<std::vector<Installation>, Installation>, Fehler> waehle(App& app, const std::string& ordner);

// What the work does before any OBS is closed (a download, the planned
// settings change): "" to go on, a status to end the work with, or the
// error that ends it. No OBS is closed when it does not give "".
// It gets the target's running OBS processes, as read for the close.
using VorDemSchliessen = std::function<std::expected<std::string, Fehler>(const Installation&, const std::vector<ProzessInfo>&)>;

// Whether OBS may be closed now, and closes it when so: "" when the caller
// may go on, else the status the page must ask the user about
// ("obs-laeuft", "sendung", "nachfragen") or that `vorher` gave. Only the
// chosen installation's OBS counts and is closed, and, when
// `pluginOrdnerBetroffen` says the installed OBS's plugin folder changes, a
// portable OBS that loads plugins from there too. Every other OBS keeps
// running. `vorher` runs once the close is agreed (or when none is needed),
// right before it; the logs are read again after it. With "sendung",
// `ausgaben` (where given) gets what runs: "stream", "aufnahme",
// "wiederholungspuffer", "virtuelle-kamera"; where none of these runs, the
// names of the outputs that run (a plugin's) as the log gives them.
// `geschlossen` (where given) gets the target's own processes closed for the work.
std::expected<std::string, Fehler> obsZu(const std::vector<Installation>& liste, const Installation& ziel,
                                         const Auftrag& auftrag, Vorhaben vorhaben,
                                         const std::function<bool(const Installation&)>& pluginOrdnerBetroffen,
                                         const VorDemSchliessen& vorher, std::vector<std::string>* ausgaben = nullptr,
                                         std::vector<ProzessInfo>* geschlossen = nullptr);

// "/api/einrichten" and "/api/entfernen". Everything that can fail before
// the settings are written (the plugin download, the planned change) is done
// before OBS is closed. A set-up whose plugin download the user cancels
// replies {"status":"abgebrochen"}: nothing changed, no OBS closed. While
// other work runs, both refuse at once (arbeitBesetzt); a failure is kept
// for the status like a result.
std::expected<std::string, Fehler> einrichten(App& app, const Anfrage& a);
std::expected<std::string, Fehler> entfernen(App& app, const Anfrage& a);

// "/api/abbrechen": asks the running set-up's download to stop; {"ok":false}
// when no download runs.
std::expected<std::string, Fehler> abbrechen(App& app, const Anfrage& a);

}  // namespace vantiro
