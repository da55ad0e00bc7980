#include <cstdio>

#include "platform/meldung.h"

namespace vantiro {

// Stand-in for the Windows message box: the text goes to standard error.
void meldungsFenster(const std::string&, const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

}  // namespace vantiro
