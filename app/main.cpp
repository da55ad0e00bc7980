#include <cstdio>
#include <cstdlib>

#include "app/start.h"
#include "platform/prozess.h"

int main() {
  vantiro::schuetzeProzess();
  // Before any thread starts: an end signal then waits for work under way.
  vantiro::fangeEndeSignale();
  int code = vantiro::Programm(vantiro::echteUmgebung());
  // Request and background tasks may still run: end the process here without
  // running static destructors under them.
  std::fflush(nullptr);
  std::_Exit(code);
}
