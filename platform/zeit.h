#pragma once

namespace vantiro {

// The current local time, to the millisecond.
struct LokaleZeit {
  int jahr, monat, tag, stunde, minute, sekunde, milli;
  int versatzMinuten;  // local time minus UTC
};
LokaleZeit jetztLokal();

}  // namespace vantiro
