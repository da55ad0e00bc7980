#include <mutex>

#include "platform/prozess.h"

namespace vantiro {

namespace {
std::mutex endeMu;
EndeHandler ende;
}  // namespace

void setzeEndeHandler(EndeHandler h) {
  std::lock_guard lock(endeMu);
  ende = std::move(h);
}

EndeHandler endeHandler() {
  std::lock_guard lock(endeMu);
  return ende;
}

}  // namespace vantiro
