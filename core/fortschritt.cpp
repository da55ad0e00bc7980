#include "core/fortschritt.h"

#include <atomic>
#include <mutex>

namespace vantiro {

namespace {

std::mutex mu;
Fortschritt jetzt;
std::atomic<bool> abbruch{false};
std::atomic<int> arbeiten{0};

}  // namespace

thread_local int eigeneArbeiten = 0;

void meldeArbeit(int aenderung) {
  // Each piece of work starts with no cancel asked, so that a cancel that
  // came too late for one never ends the next.
  if (aenderung > 0) abbruch = false;
  eigeneArbeiten += aenderung;
  arbeiten.fetch_add(aenderung);
}
bool arbeitLaeuft() { return arbeiten.load() > 0; }
bool andereArbeitLaeuft() { return arbeiten.load() > eigeneArbeiten; }

void meldeFortschritt(const Fortschritt& f) {
  std::lock_guard lock(mu);
  jetzt = f;
}

Fortschritt fortschritt() {
  std::lock_guard lock(mu);
  return jetzt;
}

bool bitteAbbrechen() {
  std::lock_guard lock(mu);
  if (jetzt.schritt != "download") return false;
  abbruch = true;
  return true;
}

bool abbruchGewuenscht() { return abbruch; }

}  // namespace vantiro
