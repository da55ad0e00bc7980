#include "platform/zufall.h"

#include <sodium.h>

#include <cstdlib>

namespace vantiro {

void zufallsBytes(void* ziel, std::size_t n) {
  // sodium_init picks the system source (getrandom / RtlGenRandom); without
  // it there is no safe randomness, so carrying on would be worse than stopping.
  if (sodium_init() < 0) std::abort();
  randombytes_buf(ziel, n);
}

}  // namespace vantiro
