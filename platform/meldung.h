#pragma once
#include <string>

namespace vantiro {

// Shows the text in a modal message box and returns once the user closed it.
void meldungsFenster(const std::string& text);

// The argument of the mshta call that shows the message box on Windows: a
// script address without blanks, quotes or escapes.
std::string mshtaAufruf(const std::string& text);

}  // namespace vantiro
