#include <cstdio>
#include <cstdlib>

#include "app/start.h"
#include "platform/prozess.h"

int main() {
  vantiro::schuetzeProzess();
  int code = vantiro::Programm(vantiro::echteUmgebung());
  // Request and background tasks may still run: end the process here without
  // running static destructors under them.
  std::fflush(nullptr);
  std::_Exit(code);
}
