#pragma once
// The stall rule that both HTTPS backends keep, on their own clock reads.
#include <chrono>
#include <cstddef>

namespace vantiro {

// A transfer stalls when, over a whole stretch of `dauer`, less than `rate`
// bytes a second arrived; each time that much has come, a new stretch
// begins. Either at 0: it never stalls.
class Stockung {
 public:
  using Zeit = std::chrono::steady_clock::time_point;
  Stockung(size_t rate, std::chrono::milliseconds dauer, Zeit beginn)
      : soll_(dauer.count() > 0 ? (rate * static_cast<size_t>(dauer.count()) + 999) / 1000 : 0),
        dauer_(dauer),
        seit_(beginn) {}

  // `bytes`: all that arrived so far.
  bool stockt(size_t bytes, Zeit jetzt) {
    if (soll_ == 0) return false;
    if (bytes - bytesSeit_ >= soll_) {
      seit_ = jetzt;
      bytesSeit_ = bytes;
      return false;
    }
    return jetzt - seit_ >= dauer_;
  }

 private:
  size_t soll_;
  std::chrono::milliseconds dauer_;
  Zeit seit_;
  size_t bytesSeit_ = 0;
};

}  // namespace vantiro
