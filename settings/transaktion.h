#pragma once
#include <expected>
#include <functional>
#include <string_view>
#include <vector>

#include "core/fehler.h"
#include "core/typen.h"
#include "obs/installation.h"
#include "settings/docks.h"
#include "settings/ergebnis.h"

namespace vantiro {

// Accepts only docks whose address is a dock address of the service for
// exactly their id, each with a title.
std::expected<void, Fehler> pruefeWunsch(const std::vector<DockWunsch>& wuensche);

// The change of one transaction: from the current list and its state to the
// new list, in memory only.
using DockAenderung = std::function<DockListe(const DockListe&, DockZustand)>;

// The change planned in memory: read, changed and checked as the target's OBS
// reads the file (both ways when its version is not known). Nothing is
// written, and the target may still run: a plan that fails here closes no OBS.
struct DockPlan {
  Ini ini;  // the file with the change
  GeleseneDocks alt;
  DockListe neu;
  std::vector<ObsLeser> leser;
};
std::expected<DockPlan, Fehler> planeDocks(const DockAenderung& aenderung, const Installation& ziel);

// Refuses a running or unusable target, then reads, changes, backs up, writes,
// reads back and compares, and restores the backup when the comparison fails.
std::expected<Ergebnis, Fehler> schreibeDocks(const DockAenderung& aenderung, const Installation& ziel);

// The refusals of schreibeDocks for a target, before anything is read.
std::expected<void, Fehler> pruefeZiel(const Installation& ziel);
// Those of them that hold while OBS still runs: a settings file to change.
std::expected<void, Fehler> pruefeDatei(const Installation& ziel);

}  // namespace vantiro
