#pragma once
// The requests about an OBS outside set-up: starting it, and pointing to a
// portable one that the list does not hold.
#include <expected>
#include <string>

#include "app/app.h"

namespace vantiro {

// "/api/obs-starten" and "/api/ordner".
std::expected<std::string, Fehler> obsStarten(App& app, const Anfrage& a);
std::expected<std::string, Fehler> ordnerWaehlen(App& app, const Anfrage& a);

// "/api/zeigen" {"pfad"}: shows a backup in Explorer. Only what lies in the
// program's own backup folder: the page never has the system open anything else.
std::expected<std::string, Fehler> sicherungZeigen(App& app, const Anfrage& a);

}  // namespace vantiro
