#include "core/json.h"
#include "platform/meldung.h"

namespace vantiro {

std::string mshtaAufruf(const std::string& text) { return "javascript:alert(" + jsonText(text) + ");close()"; }

}  // namespace vantiro
