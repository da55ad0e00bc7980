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

// Refuses a running or unusable target, then reads, changes, backs up, writes,
// reads back and compares, and restores the backup when the comparison fails.
std::expected<Ergebnis, Fehler> schreibeDocks(const DockAenderung& aenderung, const Installation& ziel);

// The refusals of schreibeDocks for a target, before anything is read.
std::expected<void, Fehler> pruefeZiel(const Installation& ziel);

}  // namespace vantiro
