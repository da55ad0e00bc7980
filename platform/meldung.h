#pragma once
#include <string>

namespace vantiro {

// Shows the text in a modal message box with the title and returns once the
// user closed it.
void meldungsFenster(const std::string& titel, const std::string& text);

}  // namespace vantiro
