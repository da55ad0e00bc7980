#pragma once
// The plugin modules OBS lists in its log, and what is known of their outputs.
#include <string_view>

namespace vantiro {

// Whether a module file listed under "Loaded Modules:" in the log of that OBS
// version ("31.0.2"; "" when unknown) is one of OBS's own, or a plugin known
// to run no output of its own kind: its outputs, if any, are made from OBS's
// output modules, whose lines the log has by output name. The program's own
// plugin is one of these.
bool ausgabenImLog(std::string_view moduldatei, std::string_view version);

}  // namespace vantiro
