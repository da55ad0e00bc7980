/*
 * Reads UTC once, converts it to local time and takes the offset from their difference, so
 * daylight saving is included.
 */
#include <windows.h>

#include "platform/zeit.h"

namespace vantiro {

LokaleZeit jetztLokal() {
  SYSTEMTIME utc{}, t{};
  GetSystemTime(&utc);
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &t);
  FILETIME a{}, b{};
  SystemTimeToFileTime(&utc, &a);
  SystemTimeToFileTime(&t, &b);
  auto wert = [](FILETIME f) { return (static_cast<long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  // At UTC+2 the difference is 72,000,000,000 steps, giving 120.
  int versatz = static_cast<int>((wert(b) - wert(a)) / 600000000LL);  // 100-ns steps to minutes
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, versatz};
}

}  // namespace vantiro
