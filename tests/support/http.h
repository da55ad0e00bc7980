#pragma once
#include <string>
#include <utility>
#include <vector>

namespace vantiro::test {

struct HttpAntwort {
  int status = 0;  // 0: no reply
  std::string koerper;
  std::string typ;
  std::string cache;
};

using Kopf = std::vector<std::pair<std::string, std::string>>;

// One request to 127.0.0.1:port on a fresh connection; a POST carries the
// JSON body.
HttpAntwort hole(int port, const std::string& pfad, const Kopf& kopf = {}, const std::string& methode = "GET",
                 const std::string& koerper = "{}");

// Port and token from a page address "http://127.0.0.1:PORT/#TOKEN".
std::pair<int, std::string> zerlegeAdresse(const std::string& adresse);

// A keep-alive client for benchmarks: one connection, many requests.
class Verbindung {
 public:
  explicit Verbindung(int port);
  ~Verbindung();
  HttpAntwort hole(const std::string& pfad, const Kopf& kopf);

 private:
  struct Innen;
  Innen* innen_;
};

// Sends the bytes on a fresh connection as they are and returns what the
// server sends back: up to the end of a reply that gives its length, else
// until the server closes (at most 20 s).
std::string roh(int port, const std::string& bytes);

// A connection that is opened and then sends nothing.
class RoheVerbindung {
 public:
  explicit RoheVerbindung(int port);
  RoheVerbindung(RoheVerbindung&& o) noexcept : sock_(o.sock_) { o.sock_ = -1; }
  ~RoheVerbindung();
  // True while the server has neither closed nor answered on it.
  bool offen() const;

 private:
  long long sock_ = -1;
};

}  // namespace vantiro::test
