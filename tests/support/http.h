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
  HttpAntwort hole(const std::string& pfad, const Kopf& kopf, const std::string& methode = "GET",
                   const std::string& koerper = "{}");

 private:
  struct Innen;
  Innen* innen_;
};

// A connection that sends bytes as they are.
class RoheVerbindung {
 public:
  // `empfangsPuffer` > 0: a small receive buffer, as a client that reads
  // nothing fills it at once.
  explicit RoheVerbindung(int port, int empfangsPuffer = 0);
  RoheVerbindung(RoheVerbindung&& o) noexcept : sock_(o.sock_), rest_(std::move(o.rest_)) { o.sock_ = -1; }
  ~RoheVerbindung();
  bool sende(const std::string& bytes);
  // Sends the bytes and returns what the server sends back: up to the end of
  // the `antworten`-th reply that gives its length, else until the server
  // closes (each read waits at most 20 s).
  std::string frage(const std::string& bytes, int antworten = 1);
  // True while the server has neither closed nor answered on it.
  bool offen() const;

 private:
  long long sock_ = -1;
  std::string rest_;
};

// RoheVerbindung(port).frage(bytes, antworten): on a fresh connection.
std::string roh(int port, const std::string& bytes, int antworten = 1);

}  // namespace vantiro::test
