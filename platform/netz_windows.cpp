/*
 * Runs the loopback sockets on Winsock, whose start-up happens once, when `neuerSockel` makes the
 * first socket. `lausche` and `weckSockel` both create theirs there, so the other functions, which
 * work on sockets that came from these two, find Winsock running. Reads and writes return at once
 * with WSAEWOULDBLOCK when they cannot proceed; the waiting is left to WSAPoll in `warte` and
 * `sendeAlles`. Winsock keeps its own error code per thread, read with WSAGetLastError instead of
 * errno.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>

#include "platform/netz.h"
#include "platform/wtext.h"

namespace vantiro {

namespace {

void winsock() {
  // The flag lets threads that create their first sockets at the same time share one WSAStartup;
  // the later ones wait until it has finished.
  static std::once_flag einmal;
  std::call_once(einmal, [] {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
  });
}

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // Port and address go out in network byte order: 8080 is 0x1F90 and is stored as the bytes 1F
  // 90.
  a.sin_port = htons(static_cast<u_short>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

int eigenerPort(SOCKET s) {
  sockaddr_in a{};
  int n = sizeof a;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0) return -1;
  return ntohs(a.sin_port);
}

// Not inherited by children, and non-blocking.
SOCKET neuerSockel(int typ, int protokoll) {
  winsock();
  SOCKET s = WSASocketW(AF_INET, typ, protokoll, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return s;
  u_long ja = 1;
  ioctlsocket(s, FIONBIO, &ja);
  return s;
}

}  // namespace

std::string letzterNetzFehler() { return systemText(static_cast<DWORD>(WSAGetLastError())); }

std::expected<std::pair<Sockel, int>, std::string> lausche(int port) {
  SOCKET s = neuerSockel(SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return std::unexpected(letzterNetzFehler());
  // No other process may bind the same port.
  BOOL ja = TRUE;
  // Must come before bind, since the option governs how the port is claimed.
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&ja), sizeof ja);
  sockaddr_in a = loopback(port);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 128) != 0) {
    // Read before `closesocket`, which may replace the thread's last error.
    std::string grund = letzterNetzFehler();
    closesocket(s);
    return std::unexpected(grund);
  }
  return std::pair<Sockel, int>{static_cast<Sockel>(s), eigenerPort(s)};
}

Sockel nimmAn(Sockel lauscher) {
  SOCKET s = accept(static_cast<SOCKET>(lauscher), nullptr, nullptr);
  if (s == INVALID_SOCKET) return keinSockel;
  // Winsock's accept takes no flags, so inheritance and blocking mode are set on the new socket
  // afterwards.
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  u_long ja = 1;
  ioctlsocket(s, FIONBIO, &ja);
  BOOL nodelay = TRUE;
  // Small writes leave at once instead of being held back until earlier data is acknowledged.
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&nodelay), sizeof nodelay);
  return static_cast<Sockel>(s);
}

long lies(Sockel s, char* ziel, size_t platz) {
  // Winsock takes lengths as int, so one call is capped at 1 GiB; a larger `platz` just gives a
  // shorter read.
  int n = recv(static_cast<SOCKET>(s), ziel, static_cast<int>(std::min<size_t>(platz, 1 << 30)), 0);
  if (n >= 0) return n;
  return WSAGetLastError() == WSAEWOULDBLOCK ? nochNichts : netzFehler;
}

bool sendeAlles(Sockel s, std::string_view daten, std::chrono::milliseconds frist) {
  auto ende = std::chrono::steady_clock::now() + frist;
  while (!daten.empty()) {
    // The cap splits large data over several rounds: 3 GiB needs at least three sends, each
    // cutting what went out off the front.
    int n = send(static_cast<SOCKET>(s), daten.data(), static_cast<int>(std::min<size_t>(daten.size(), 1 << 30)), 0);
    if (n > 0) {
      daten.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK) return false;
    auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(ende - std::chrono::steady_clock::now());
    // Less than a whole millisecond left rounds down to 0 and counts as expired.
    if (rest.count() <= 0) return false;
    WSAPOLLFD p{static_cast<SOCKET>(s), POLLWRNORM, 0};
    // The result is not needed: the next round tries to send again and, if the socket is still
    // full, checks the deadline.
    WSAPoll(&p, 1, static_cast<INT>(rest.count()));
  }
  return true;
}

long sende(Sockel s, std::string_view daten) {
  // May take fewer bytes than given, so the caller keeps the rest; a full socket gives 0, not an
  // error.
  int n = send(static_cast<SOCKET>(s), daten.data(), static_cast<int>(std::min<size_t>(daten.size(), 1 << 30)), 0);
  if (n >= 0) return n;
  return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : netzFehler;
}

void schliesse(Sockel s) {
  // INVALID_SOCKET has all bits set and so equals `keinSockel` after the cast.
  if (s != keinSockel) closesocket(static_cast<SOCKET>(s));
}

void warte(std::vector<Warten>& liste, int ms) {
  std::vector<WSAPOLLFD> p;
  p.reserve(liste.size());
  for (const auto& w : liste) p.push_back({static_cast<SOCKET>(w.s), static_cast<SHORT>(w.schreiben ? POLLWRNORM : POLLRDNORM), 0});
  int n = WSAPoll(p.data(), static_cast<ULONG>(p.size()), ms);
  // revents also reports errors and hang-ups that were not asked for, so a broken connection wakes
  // its owner, whose next read or send then shows the state.
  for (size_t i = 0; i < liste.size(); ++i) liste[i].bereit = n > 0 && p[i].revents != 0;
}

std::expected<Sockel, std::string> weckSockel() {
  SOCKET s = neuerSockel(SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return std::unexpected(letzterNetzFehler());
  // Bound and connected to itself: it takes datagrams from nobody else.
  sockaddr_in a = loopback(0);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    a = loopback(eigenerPort(s));
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return static_cast<Sockel>(s);
  }
  std::string grund = letzterNetzFehler();
  closesocket(s);
  return std::unexpected(grund);
}

void wecke(Sockel s) {
  char b = 1;
  send(static_cast<SOCKET>(s), &b, 1, 0);
}

void leere(Sockel s) {
  char b[64];
  // Each recv takes one datagram: after three `wecke` calls the fourth recv finds none, returns an
  // error and ends the loop, as the socket does not block.
  while (recv(static_cast<SOCKET>(s), b, sizeof b, 0) > 0) {
  }
}

}  // namespace vantiro
