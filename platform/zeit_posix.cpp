/*
 * Reads the realtime clock once and derives every field from it, so milliseconds, date and UTC
 * offset agree.
 */
#include <time.h>

#include "platform/zeit.h"

namespace vantiro {

LokaleZeit jetztLokal() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  localtime_r(&ts.tv_sec, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ts.tv_nsec / 1000000), static_cast<int>(t.tm_gmtoff / 60)};
}

}  // namespace vantiro
