#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vantiro {

// Running processes by the file name of their program ("obs64.exe"), compared
// without letter case. Native look-ups: the status asks for them every 1.5 s.
std::vector<std::string> prozessPfade(std::string_view bildname);
bool prozessLaeuft(std::string_view bildname);

// Asks every such process to close, without forcing, and returns once the
// request is out (Windows: "taskkill /IM", which reaches processes with a
// window; elsewhere SIGTERM).
void bitteSchliessen(std::string_view bildname);

// The same request with elevated rights; the user is asked to consent. False
// where there is no elevation (the stand-in outside Windows).
bool bitteSchliessenErhoeht(std::string_view bildname);

// The product version stored in an executable file; "" when it has none.
std::string produktVersion(const std::string& exe);

}  // namespace vantiro
