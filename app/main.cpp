#include <cstdio>
#include <cstdlib>

#include "app/start.h"
#include "obs/steuerung.h"
#include "platform/prozess.h"

int main(int argc, char** argv) {
  vantiro::schuetzeProzess();
  // The elevated helper that closes an elevated OBS: no page, no window.
  if (auto a = vantiro::programmArgumente(argc, argv); !a.empty() && a[0] == vantiro::obsSchliessenSchalter)
    return vantiro::obsSchliessenHelfer({a.begin() + 1, a.end()});
  // Before any thread starts: an end signal then waits for work under way.
  vantiro::fangeEndeSignale();
  int code = vantiro::Programm(vantiro::echteUmgebung());
  // Request and background tasks may still run: end the process here without
  // running static destructors under them.
  std::fflush(nullptr);
  std::_Exit(code);
}
