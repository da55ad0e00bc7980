// Windows only: makes an elevated request for the program it is given (the
// test's witness) and waits for it as the program does while the user has
// not answered; the test ends this host meanwhile and sees whether the
// helper process ends with it.
#include <chrono>

#include "platform/prozess.h"

int main(int argc, char** argv) {
  auto argumente = vantiro::programmArgumente(argc, argv);
  if (argumente.empty()) return 2;
  return vantiro::laufeErhoeht(argumente[0], {"--warte"}, std::chrono::minutes(2)) ? 0 : 1;
}
