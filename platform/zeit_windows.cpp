#include <windows.h>

#include "platform/zeit.h"

namespace vantiro {

LokaleZeit jetztLokal() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

}  // namespace vantiro
