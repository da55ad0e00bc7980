// Windows only, a host for tests of what the program starts:
//   erhoeht-host PROGRAM          makes an elevated request for PROGRAM (the
//                                 test's witness) and waits for it as the
//                                 program does while the user has not
//                                 answered; the test ends this host meanwhile
//                                 and sees whether the helper ends with it.
//   erhoeht-host --starte PROGRAM starts PROGRAM as the program starts OBS,
//                                 from inside the job the test put it in.
#include <chrono>

#include "platform/prozess.h"

int main(int argc, char** argv) {
  auto argumente = vantiro::programmArgumente(argc, argv);
  if (argumente.size() == 2 && argumente[0] == "--starte")
    return vantiro::starte({.programm = argumente[1], .versteckt = false, .nutzerProgramm = true}) ? 0 : 1;
  if (argumente.size() != 1) return 2;
  return vantiro::laufeErhoeht(argumente[0], {"--warte"}, std::chrono::minutes(2)) ? 0 : 1;
}
