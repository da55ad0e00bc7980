#include "core/uhr.h"

namespace vantiro {

namespace {

Zeitpunkt jetztGesperrt(const Uhr& u) { return u.vonHand ? u.stand : std::chrono::steady_clock::now(); }

}  // namespace

Zeitpunkt jetzt(Uhr& u) {
  std::lock_guard lock(u.m);
  return jetztGesperrt(u);
}

bool schlafe(Uhr& u, Dauer d) {
  std::unique_lock lock(u.m);
  Zeitpunkt ziel = jetztGesperrt(u) + d;
  ++u.runden;
  u.cv.notify_all();
  for (;;) {
    if (u.angehalten) return false;
    if (jetztGesperrt(u) >= ziel) return true;
    if (u.vonHand) {
      u.cv.wait(lock);
    } else {
      u.cv.wait_until(lock, ziel);
    }
  }
}

void halte(Uhr& u) {
  std::lock_guard lock(u.m);
  u.angehalten = true;
  u.cv.notify_all();
}

void stelleVonHand(Uhr& u) {
  std::lock_guard lock(u.m);
  u.vonHand = true;
  u.stand = Zeitpunkt{} + std::chrono::hours(1);
}

void stelleVor(Uhr& u, Dauer d) {
  std::lock_guard lock(u.m);
  u.stand += d;
  u.cv.notify_all();
}

bool warteAufRunde(Uhr& u, std::size_t n, Dauer grenze) {
  std::unique_lock lock(u.m);
  return u.cv.wait_for(lock, grenze, [&] { return u.runden >= n; });
}

std::size_t runden(Uhr& u) {
  std::lock_guard lock(u.m);
  return u.runden;
}

}  // namespace vantiro
