#include "core/sprache.h"

#include <atomic>

namespace vantiro {

namespace {
std::atomic<Sprache> wert{Sprache::de};
thread_local std::optional<Sprache> faden;
}  // namespace

Sprache sprache() { return faden ? *faden : prozessSprache(); }

Sprache prozessSprache() { return wert.load(std::memory_order_relaxed); }

void setzeSprachwert(Sprache s) { wert.store(s, std::memory_order_relaxed); }

FadenSprache::FadenSprache(Sprache s) : alt_(faden) { faden = s; }

FadenSprache::~FadenSprache() { faden = alt_; }

std::string zweisprachig(std::string_view de, std::string_view en) {
  return std::string(sprache() == Sprache::de ? de : en);
}

}  // namespace vantiro
