// poll() rather than select(): the tests hold more than 1,024 sockets open at times.
#define CPPHTTPLIB_USE_POLL
#define CPPHTTPLIB_TCP_NODELAY true
#include "tests/support/http.h"

#include <rapidjson/document.h>

#include <map>
#include <mutex>

#include <httplib.h>

#include <cctype>

namespace vantiro::test {

namespace {

HttpAntwort ausfuehren(httplib::Client& c, const std::string& pfad, const Kopf& kopf, const std::string& methode,
                       const std::string& koerper = "{}") {
  httplib::Headers h;
  for (const auto& [n, w] : kopf) h.emplace(n, w);
  httplib::Request req;
  req.method = methode;
  req.path = pfad;
  req.headers = h;
  if (methode == "POST") {
    req.body = koerper;
    req.set_header("Content-Type", "application/json");
  }
  auto r = c.send(req);
  if (!r) return {};
  return {r->status, r->body, r->get_header_value("Content-Type"), r->get_header_value("Cache-Control")};
}

}  // namespace

HttpAntwort hole(int port, const std::string& pfad, const Kopf& kopf, const std::string& methode, const std::string& koerper) {
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(std::chrono::seconds(120));
  return ausfuehren(c, pfad, kopf, methode, koerper);
}

std::pair<int, std::string> zerlegeAdresse(const std::string& adresse) {
  const std::string vorn = "http://127.0.0.1:";
  if (!adresse.starts_with(vorn)) return {0, ""};
  size_t strich = adresse.find("/#");
  if (strich == std::string::npos) return {0, ""};
  int port = std::stoi(adresse.substr(vorn.size(), strich - vorn.size()));
  std::string teil = adresse.substr(strich + 2);
  if (!teil.starts_with("c=")) return {port, teil};
  // The browser's address carries a code good once: exchanged as the page
  // does, and the token remembered for a test that asks again.
  static std::mutex mu;
  static std::map<std::string, std::string> getauscht;
  std::lock_guard lock(mu);
  if (auto t = getauscht.find(adresse); t != getauscht.end()) return {port, t->second};
  auto antwort = hole(port, "/api/einloesen", {}, "POST", "{\"code\":\"" + teil.substr(2) + "\"}");
  rapidjson::Document d;
  d.Parse(antwort.koerper.c_str());
  if (antwort.status != 200 || !d.IsObject() || !d.HasMember("token") || !d["token"].IsString()) return {port, ""};
  return {port, getauscht[adresse] = d["token"].GetString()};
}

struct Verbindung::Innen {
  httplib::Client c;
};

Verbindung::Verbindung(int port) : innen_(new Innen{httplib::Client("127.0.0.1", port)}) {
  innen_->c.set_keep_alive(true);
}
Verbindung::~Verbindung() { delete innen_; }

HttpAntwort Verbindung::hole(const std::string& pfad, const Kopf& kopf, const std::string& methode,
                             const std::string& koerper) {
  return ausfuehren(innen_->c, pfad, kopf, methode, koerper);
}

RoheVerbindung::RoheVerbindung(int port, int empfangsPuffer) {
  auto s = ::socket(AF_INET, SOCK_STREAM, 0);
  // Before the connection: the window it offers follows from it.
  if (empfangsPuffer > 0)
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&empfangsPuffer), sizeof empfangsPuffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<unsigned short>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
#ifdef _WIN32
    closesocket(s);
#else
    close(s);
#endif
    return;
  }
#ifdef _WIN32
  DWORD frist = 20000;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&frist), sizeof frist);
#else
  timeval frist{20, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &frist, sizeof frist);
#endif
  sock_ = static_cast<long long>(s);
}

bool RoheVerbindung::sende(const std::string& bytes) {
  if (sock_ < 0) return false;
  for (size_t gesendet = 0; gesendet < bytes.size();) {
    auto n = ::send(static_cast<socket_t>(sock_), bytes.data() + gesendet, static_cast<int>(bytes.size() - gesendet), 0);
    if (n <= 0) return false;
    gesendet += static_cast<size_t>(n);
  }
  return true;
}

std::string RoheVerbindung::frage(const std::string& bytes, int antworten) {
  if (!sende(bytes)) return "";
  // The length of the first `antworten` replies in rest_, once all are in.
  auto ganz = [&]() -> size_t {
    size_t pos = 0;
    for (int i = 0; i < antworten; ++i) {
      size_t kopfEnde = rest_.find("\r\n\r\n", pos);
      if (kopfEnde == std::string::npos) return 0;
      std::string kopf = rest_.substr(pos, kopfEnde - pos);
      for (auto& c : kopf) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      size_t l = kopf.find("\r\ncontent-length:");
      if (l == std::string::npos) return 0;
      pos = kopfEnde + 4 + std::stoul(kopf.substr(l + 17));
      if (rest_.size() < pos) return 0;
    }
    return pos;
  };
  char puffer[4096];
  size_t laenge;
  while ((laenge = ganz()) == 0) {
    auto n = ::recv(static_cast<socket_t>(sock_), puffer, sizeof puffer, 0);
    if (n <= 0) return std::exchange(rest_, "");
    rest_.append(puffer, static_cast<size_t>(n));
  }
  std::string antwort = rest_.substr(0, laenge);
  rest_.erase(0, laenge);
  return antwort;
}

std::string roh(int port, const std::string& bytes, int antworten) { return RoheVerbindung(port).frage(bytes, antworten); }

RoheVerbindung::~RoheVerbindung() {
  if (sock_ < 0) return;
#ifdef _WIN32
  closesocket(static_cast<SOCKET>(sock_));
#else
  close(static_cast<int>(sock_));
#endif
}

bool RoheVerbindung::offen() const {
  if (sock_ < 0) return false;
  auto s = static_cast<socket_t>(sock_);
#ifdef _WIN32
  u_long nb = 1;
  ioctlsocket(s, FIONBIO, &nb);
  char c;
  int n = ::recv(s, &c, 1, 0);
  return n < 0 && WSAGetLastError() == WSAEWOULDBLOCK;
#else
  char c;
  auto n = ::recv(s, &c, 1, MSG_DONTWAIT);
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
#endif
}

}  // namespace vantiro::test
