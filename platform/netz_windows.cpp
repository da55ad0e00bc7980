#include <winsock2.h>

#include "platform/netz.h"
#include "platform/wtext.h"

namespace vantiro {

std::string letzterNetzFehler() { return systemText(static_cast<DWORD>(WSAGetLastError())); }

}  // namespace vantiro

namespace vantiro {

void exklusiverPort(std::uintptr_t socket) {
  BOOL ja = TRUE;
  setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&ja), sizeof ja);
}

}  // namespace vantiro
