#pragma once

namespace vantiro {

// The current local time, to the millisecond.
struct LokaleZeit {
  int jahr, monat, tag, stunde, minute, sekunde, milli;
};
LokaleZeit jetztLokal();

}  // namespace vantiro
