#pragma once
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/fehler.h"
#include "core/typen.h"

namespace vantiro {

struct DienstAntwort {
  int status = 0;
  std::string koerper;  // at most 1 MiB
};

// One request to the service's API (base address + path), 12 s in all. An
// error only when no reply arrived.
std::expected<DienstAntwort, std::string> anfrage(const std::string& methode, const std::string& pfad,
                                                  const std::map<std::string, std::string>& kopf,
                                                  const std::optional<std::string>& jsonKoerper);

// Replaceable operations.
extern std::function<Fehler()> serviceUnreachableError;
extern std::function<void(const std::string&)> openInBrowser;  // https addresses only

std::expected<Koppel, Fehler> KoppelStart();

struct KoppelStand {
  std::string zustand;  // "wartet", "fertig" or "abgelaufen"
  std::optional<Verbindung> verbindung;
  std::optional<Fehler> fehler;
};
KoppelStand KoppelAbfrage(const Koppel& k);

// A signed document by GET (6 s, 1 MiB); only a 200 reply counts.
std::optional<std::string> holeSigniert(const std::string& adresse);
// The current signed release record of the program, when usable.
std::optional<Stand> LadeStand();

}  // namespace vantiro
