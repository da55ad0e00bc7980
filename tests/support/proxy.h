#pragma once
// A small HTTP proxy on 127.0.0.2 (not the service's host name, which Wine's
// WinHTTP would take for the proxy itself) that takes CONNECT requests only, as a
// school or company proxy does for https, and records where each one went.
// With `login` it answers each one that it wants a login first (407).
// Linux only (the Windows program under Wine reaches it as well).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantiro::test {

class ConnectProxy {
 public:
  explicit ConnectProxy(bool login = false) : login_(login) {
    lauscher_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7f000002);
    bind(lauscher_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(lauscher_, 16);
    socklen_t l = sizeof a;
    getsockname(lauscher_, reinterpret_cast<sockaddr*>(&a), &l);
    port_ = ntohs(a.sin_port);
    faden_ = std::thread([this] { nimmAn(); });
  }
  ~ConnectProxy() {
    aus_ = true;
    shutdown(lauscher_, SHUT_RDWR);
    faden_.join();
    close(lauscher_);
    std::lock_guard l(m_);
    for (auto& t : tunnel_) t.join();
  }
  ConnectProxy(const ConnectProxy&) = delete;

  // "http://127.0.0.2:PORT"
  std::string adresse() const { return "http://127.0.0.2:" + std::to_string(port_); }
  // The "host:port" of each CONNECT so far.
  std::vector<std::string> ziele() {
    std::lock_guard l(m_);
    return ziele_;
  }

 private:
  void nimmAn() {
    while (!aus_) {
      int c = accept4(lauscher_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      std::lock_guard l(m_);
      tunnel_.emplace_back([this, c] { tunnel(c); });
    }
  }

  void tunnel(int c) {
    std::string kopf;
    char b[4096];
    while (kopf.find("\r\n\r\n") == std::string::npos && kopf.size() < 65536) {
      ssize_t n = read(c, b, sizeof b);
      if (n <= 0) return (void)close(c);
      kopf.append(b, static_cast<size_t>(n));
    }
    // "CONNECT localhost:PORT HTTP/1.1"; only the loopback service is served.
    size_t leer = kopf.find(' '), ende = kopf.find(' ', leer + 1);
    std::string ziel = leer == std::string::npos || ende == std::string::npos ? "" : kopf.substr(leer + 1, ende - leer - 1);
    size_t doppel = ziel.rfind(':');
    if (!kopf.starts_with("CONNECT ") || !(ziel.starts_with("localhost:") || ziel.starts_with("127.0.0.1:")) || doppel == std::string::npos) {
      const char nein[] = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
      (void)!write(c, nein, sizeof nein - 1);
      return (void)close(c);
    }
    {
      std::lock_guard l(m_);
      ziele_.push_back(ziel);
    }
    if (login_) {
      const char anmelden[] =
          "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"Schule\"\r\n"
          "Content-Length: 0\r\n\r\n";
      (void)!write(c, anmelden, sizeof anmelden - 1);
      return (void)close(c);
    }
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7f000001);
    a.sin_port = htons(static_cast<uint16_t>(std::stoi(ziel.substr(doppel + 1))));
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(s);
      return (void)close(c);
    }
    const char ja[] = "HTTP/1.1 200 Connection established\r\n\r\n";
    (void)!write(c, ja, sizeof ja - 1);
    // Anything the client sent after its request goes on to the service.
    std::string rest = kopf.substr(kopf.find("\r\n\r\n") + 4);
    if (!rest.empty()) (void)!write(s, rest.data(), rest.size());
    pollfd p[2] = {{c, POLLIN, 0}, {s, POLLIN, 0}};
    while (!aus_ && poll(p, 2, 200) >= 0) {
      bool ende = false;
      for (int i = 0; i < 2; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = read(p[i].fd, b, sizeof b);
        if (n <= 0 || write(p[1 - i].fd, b, static_cast<size_t>(n)) != n) ende = true;
      }
      if (ende) break;
    }
    close(s);
    close(c);
  }

  bool login_ = false;
  int lauscher_ = -1;
  int port_ = 0;
  std::atomic<bool> aus_{false};
  std::mutex m_;
  std::vector<std::string> ziele_;
  std::vector<std::thread> tunnel_;
  std::thread faden_;
};

}  // namespace vantiro::test
