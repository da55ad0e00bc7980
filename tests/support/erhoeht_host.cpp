// Windows only: makes the elevated close request for itself and waits for it
// as the program does while the user has not answered; the test ends it
// meanwhile and sees whether the helper process ends with it.
#include <windows.h>

#include "platform/prozesse.h"

int main() {
  vantiro::ProzessInfo selbst{.pid = GetCurrentProcessId()};
  return vantiro::bitteSchliessenErhoeht({selbst}, std::chrono::minutes(2)) ? 0 : 1;
}
