/*
 * Runs the loopback sockets on Linux system calls. Connections that `nimmAn` takes from a
 * `lausche` listener are read and written without blocking; a thread sleeps only in `warte`, or in
 * `sendeAlles` while the socket takes no more bytes. Another thread ends a `warte` by sending a
 * datagram through a socket connected to itself, and `leere` must then drain it, or the next
 * `warte` on it returns at once. Error texts come from errno, so they are fetched before a further
 * call can overwrite it.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/netz.h"

namespace vantiro {

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

int eigenerPort(int s) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0) return -1;
  return ntohs(a.sin_port);
}

}  // namespace

std::string letzterNetzFehler() { return std::strerror(errno); }

// Without SO_REUSEPORT (never set here) a second bind of the port fails.
std::expected<std::pair<Sockel, int>, std::string> lausche(int port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return std::unexpected(letzterNetzFehler());
  sockaddr_in a = loopback(port);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 128) != 0) {
    // Taken before `close`, which may set errno itself.
    std::string grund = letzterNetzFehler();
    close(s);
    return std::unexpected(grund);
  }
  // For port 0 the system picks the number during bind, so it is read back from the socket.
  return std::pair<Sockel, int>{s, eigenerPort(s)};
}

Sockel nimmAn(Sockel lauscher) {
  // On Linux an accepted socket does not take over the listener's non-blocking state, so both
  // flags are given again.
  int s = accept4(static_cast<int>(lauscher), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (s < 0) return keinSockel;
  int ja = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &ja, sizeof ja);
  return s;
}

long lies(Sockel s, char* ziel, size_t platz) {
  for (;;) {
    ssize_t n = recv(static_cast<int>(s), ziel, platz, 0);
    if (n >= 0) return static_cast<long>(n);
    // A signal cut the call short before any data came; this says nothing about the connection, so
    // the read is repeated.
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? nochNichts : netzFehler;
  }
}

bool sendeAlles(Sockel s, std::string_view daten, std::chrono::milliseconds frist) {
  auto ende = std::chrono::steady_clock::now() + frist;
  while (!daten.empty()) {
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // by default ends the process.
    ssize_t n = send(static_cast<int>(s), daten.data(), daten.size(), MSG_NOSIGNAL);
    if (n > 0) {
      daten.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // The deadline counts only once the socket is full: with a `frist` of 500 ms and 200 ms gone,
    // poll waits at most 300. On false, part of the data may already be sent.
    auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(ende - std::chrono::steady_clock::now());
    if (rest.count() <= 0) return false;
    pollfd p{static_cast<int>(s), POLLOUT, 0};
    poll(&p, 1, static_cast<int>(rest.count()));
  }
  return true;
}

long sende(Sockel s, std::string_view daten) {
  for (;;) {
    ssize_t n = send(static_cast<int>(s), daten.data(), daten.size(), MSG_NOSIGNAL);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : netzFehler;
  }
}

void schliesse(Sockel s) {
  if (s != keinSockel) close(static_cast<int>(s));
}

void warte(std::vector<Warten>& liste, int ms) {
  std::vector<pollfd> p;
  p.reserve(liste.size());
  for (const auto& w : liste) p.push_back({static_cast<int>(w.s), static_cast<short>(w.schreiben ? POLLOUT : POLLIN), 0});
  int n = poll(p.data(), p.size(), ms);
  // A time-out (0) or a failed poll (-1) leaves every entry not ready. Errors and hang-ups appear
  // in revents unasked, so a closed socket counts as ready too.
  for (size_t i = 0; i < liste.size(); ++i) liste[i].bereit = n > 0 && p[i].revents != 0;
}

std::expected<Sockel, std::string> weckSockel() {
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return std::unexpected(letzterNetzFehler());
  // Bound and connected to itself: it takes datagrams from nobody else.
  sockaddr_in a = loopback(0);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    // The port must be known before the socket can be connected to itself, hence bind to 0 first.
    a = loopback(eigenerPort(s));
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
  }
  std::string grund = letzterNetzFehler();
  close(s);
  return std::unexpected(grund);
}

void wecke(Sockel s) {
  char b = 1;
  // The result does not matter: if the queue is full, unread wake-ups already keep the socket
  // readable.
  send(static_cast<int>(s), &b, 1, 0);
}

void leere(Sockel s) {
  char b[64];
  while (recv(static_cast<int>(s), b, sizeof b, 0) > 0) {
  }
}

}  // namespace vantiro
