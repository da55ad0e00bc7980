#include "core/fortschritt.h"

#include <mutex>

namespace vantiro {

namespace {

std::mutex mu;
Fortschritt jetzt;

}  // namespace

void meldeFortschritt(const Fortschritt& f) {
  std::lock_guard lock(mu);
  jetzt = f;
}

Fortschritt fortschritt() {
  std::lock_guard lock(mu);
  return jetzt;
}

}  // namespace vantiro
