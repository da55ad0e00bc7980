#pragma once
#include <expected>
#include <optional>
#include <string>

#include "core/fehler.h"
#include "core/typen.h"

namespace vantiro {

// A channel, at least one dock, and every dock valid by gueltigerDock.
bool gueltig(const Verbindung& v);

// Compact JSON of the connection, in the program's escaping ("&" as \u0026).
std::string verbindungJSON(const Verbindung& v);
// The connection from JSON; nothing when the text does not have its shape.
std::optional<Verbindung> verbindungAus(std::string_view json);

// <configuration folder>/vantiro-fuer-OBS/verbindung.json; "" when there is no place.
std::string verbindungsDatei();
std::optional<Verbindung> LadeVerbindung();
// Saves the connection (folder 0700, file 0600), or deletes the file for none.
// Without a place for the file there is nothing to save or delete.
std::expected<void, Fehler> MerkeVerbindung(const std::optional<Verbindung>& v);

}  // namespace vantiro
