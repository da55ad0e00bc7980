#include "core/sprache.h"

#include <atomic>

namespace vantiro {

namespace {
std::atomic<Sprache> wert{Sprache::de};
}

Sprache sprache() { return wert.load(std::memory_order_relaxed); }

void setzeSprachwert(Sprache s) { wert.store(s, std::memory_order_relaxed); }

std::string zweisprachig(std::string_view de, std::string_view en) {
  return std::string(sprache() == Sprache::de ? de : en);
}

}  // namespace vantiro
