#pragma once
// TCP sockets on the loopback address for the local interface. Every socket
// is non-blocking and never inherited by child processes.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vantiro {

using Sockel = std::intptr_t;
inline constexpr Sockel keinSockel = -1;

// The system's text for the last failed socket call of this thread.
std::string letzterNetzFehler();

// A listener on 127.0.0.1:port (0: the system chooses) that no other process
// can share. Gives the socket and the port it got, or the system's reason.
std::expected<std::pair<Sockel, int>, std::string> lausche(int port);

// The next waiting connection, or keinSockel when none waits.
Sockel nimmAn(Sockel lauscher);

// What a read gives besides a byte count.
inline constexpr long geschlossen = 0;
inline constexpr long nochNichts = -1;
inline constexpr long netzFehler = -2;

// Reads what has arrived, up to `platz` bytes: the count, `geschlossen` when
// the peer has closed, `nochNichts` when nothing waits, `netzFehler` otherwise.
long lies(Sockel s, char* ziel, size_t platz);

// Sends all bytes, waiting for the peer to take them until `frist` has passed.
bool sendeAlles(Sockel s, std::string_view daten, std::chrono::milliseconds frist);

// Sends what the socket takes now, without waiting: the count (possibly 0),
// or `netzFehler`.
long sende(Sockel s, std::string_view daten);

void schliesse(Sockel s);

// One socket to wait for; `bereit` is set when it can be read, or with
// `schreiben` when it takes more bytes (either way also when it has closed).
struct Warten {
  Sockel s;
  bool schreiben = false;
  bool bereit = false;
};

// Waits until one of the sockets is ready or `ms` have passed (-1: no
// limit). The caller's thread sleeps in the system meanwhile.
void warte(std::vector<Warten>& liste, int ms);

// A socket that wakes a `warte` from another thread: it becomes readable after
// `wecke`, and `leere` reads the wake-ups away.
std::expected<Sockel, std::string> weckSockel();
void wecke(Sockel s);
void leere(Sockel s);

}  // namespace vantiro
