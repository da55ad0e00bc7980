#pragma once
// The pairing requests and the wait for the user's confirmation.
#include <memory>

#include "app/app.h"

namespace vantiro {

// "/api/verbinden" and "/api/trennen".
std::expected<std::string, Fehler> verbinden(App& app, const Anfrage& a);
std::expected<std::string, Fehler> trennen(App& app, const Anfrage& a);
void warteAufKopplung(App& app, std::shared_ptr<const Koppel> p);

}  // namespace vantiro
