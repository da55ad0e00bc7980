#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace vantiro {

using Zeitpunkt = std::chrono::steady_clock::time_point;
using Dauer = std::chrono::steady_clock::duration;

// The time that background tasks read and wait on. It follows the steady
// clock; a clock set by hand (tests) moves only when it is moved. Halting it
// ends every wait at once, for good.
struct Uhr {
  std::mutex m;
  std::condition_variable cv;
  bool vonHand = false;
  Zeitpunkt stand{};     // the time of a hand-set clock
  bool angehalten = false;
  std::size_t runden = 0;  // waits begun so far
};

Zeitpunkt jetzt(Uhr& u);

// Waits for the duration; false when the clock is or gets halted.
bool schlafe(Uhr& u, Dauer d);

void halte(Uhr& u);

// Hand-set clocks: start one at an arbitrary point, move it forward, and wait
// (up to a generous bound of real time) until waits number `n` in all, which
// tells that a task has come round to its next wait.
void stelleVonHand(Uhr& u);
void stelleVor(Uhr& u, Dauer d);
bool warteAufRunde(Uhr& u, std::size_t n, Dauer grenze = std::chrono::seconds(30));
std::size_t runden(Uhr& u);

}  // namespace vantiro
