#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "core/sprache.h"
#include "platform/datei.h"
#include "platform/pfad.h"

namespace vantiro {

namespace {

std::unexpected<Fehler> systemFehler(DateiSchritt schritt, const std::string& pfad, int nr) {
  Fehler f = dateiFehler(schritt, pfad, std::strerror(nr), nr == EACCES || nr == EPERM);
  f.fehlt = nr == ENOENT;
  f.voll = nr == ENOSPC || nr == EDQUOT;
  return std::unexpected(std::move(f));
}

}  // namespace

namespace {

// Opens a regular file for reading. Opened without waiting (a pipe with no
// writer would block the open itself), looked at, then read normally.
int oeffneZumLesen(const std::string& pfad) {
  int fd = open(pfad.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int nr = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    return -nr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

std::expected<std::string, Fehler> leseDatei(const std::string& pfad) {
  int fd = oeffneZumLesen(pfad);
  if (fd < 0) return systemFehler(DateiSchritt::lesen, pfad, -fd);
  std::string inhalt;
  if (struct stat st {}; fstat(fd, &st) == 0 && st.st_size > 0) inhalt.reserve(static_cast<size_t>(st.st_size));
  char puffer[65536];
  for (;;) {
    ssize_t n = read(fd, puffer, sizeof puffer);
    if (n > 0) {
      inhalt.append(puffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      int nr = errno;
      close(fd);
      return systemFehler(DateiSchritt::lesen, pfad, nr);
    }
  }
  close(fd);
  return inhalt;
}

namespace {

long long nanos(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

std::chrono::system_clock::time_point zeitpunkt(const timespec& t) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(nanos(t))));
}

}  // namespace

std::optional<DateiStempel> dateiStempel(const std::string& pfad) {
  struct stat st {};
  if (stat(pfad.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return DateiStempel{.geraet = static_cast<unsigned long long>(st.st_dev),
                      .nummer = static_cast<unsigned long long>(st.st_ino),
                      .groesse = static_cast<unsigned long long>(st.st_size),
                      .geaendert = zeitpunkt(st.st_mtim),
                      .eintrag = nanos(st.st_ctim)};
}

bool loescheWennAelter(const std::string& pfad, std::chrono::system_clock::time_point vor) {
  // lstat and unlink both take the entry itself, never what a link leads to;
  // unlink refuses a folder.
  struct stat st {};
  if (lstat(pfad.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || zeitpunkt(st.st_mtim) >= vor) return false;
  return unlink(pfad.c_str()) == 0;
}

std::expected<void, Fehler> schreibeDatei(const std::string& pfad, std::string_view inhalt, Schreibart art) {
  mode_t modus = art.privat ? 0600 : art.ausfuehrbar ? 0755 : 0644;
  int fd = open(pfad.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (art.neu ? O_EXCL | O_NOFOLLOW : O_TRUNC), modus);
  if (fd < 0) return systemFehler(DateiSchritt::schreiben, pfad, errno);
  auto scheitert = [&](int nr) {
    close(fd);
    unlink(pfad.c_str());  // emptied or half written: worth nothing
    return systemFehler(DateiSchritt::schreiben, pfad, nr);
  };
  // An existing file keeps its mode through open: set the one asked for.
  if ((art.privat || art.ausfuehrbar) && fchmod(fd, modus) != 0) return scheitert(errno);
  size_t geschrieben = 0;
  while (geschrieben < inhalt.size()) {
    ssize_t n = write(fd, inhalt.data() + geschrieben, inhalt.size() - geschrieben);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return scheitert(n < 0 ? errno : EIO);
    geschrieben += static_cast<size_t>(n);
  }
  if (art.dauerhaft && fsync(fd) != 0) return scheitert(errno);
  if (close(fd) != 0) {
    int nr = errno;
    unlink(pfad.c_str());
    return systemFehler(DateiSchritt::schreiben, pfad, nr);
  }
  return {};
}

namespace {

// The rename lives in the folder's own data: flush that too.
void flusheOrdnerVon(const std::string& pfad) {
  std::string ordner = pfad.find('/') == std::string::npos ? "." : pfad.substr(0, std::max<size_t>(pfad.rfind('/'), 1));
  int fd = open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

}  // namespace

// Open files never stand in a rename's way here.
std::expected<void, Fehler> ersetzeDatei(const std::string& von, const std::string& nach, std::chrono::milliseconds) {
  if (rename(von.c_str(), nach.c_str()) != 0) return systemFehler(DateiSchritt::ersetzen, nach, errno);
  flusheOrdnerVon(nach);
  return {};
}

std::expected<void, Fehler> tauscheAus(const std::string& neu, const std::string& ziel, const std::string& alt,
                                       std::chrono::milliseconds geduld) {
  if (unlink(alt.c_str()) != 0 && errno != ENOENT) return systemFehler(DateiSchritt::loeschen, alt, errno);
  if (link(ziel.c_str(), alt.c_str()) != 0) {
    // A file system without hard links: two renames, right after each other.
    if (auto r = ersetzeDatei(ziel, alt, geduld); !r) return r;
    if (auto r = ersetzeDatei(neu, ziel, geduld); !r) {
      (void)ersetzeDatei(alt, ziel, geduld);
      return r;
    }
    return {};
  }
  if (rename(neu.c_str(), ziel.c_str()) != 0) {
    int nr = errno;
    unlink(alt.c_str());  // only the second name: `ziel` is unchanged
    return systemFehler(DateiSchritt::ersetzen, ziel, nr);
  }
  flusheOrdnerVon(ziel);
  return {};
}

std::string kopf(const std::string& pfad, size_t anzahl) {
  if (pfad.empty()) return "";
  int fd = oeffneZumLesen(pfad);
  if (fd < 0) return "";
  std::string puffer(anzahl, '\0');
  ssize_t n;
  while ((n = read(fd, puffer.data(), anzahl)) < 0 && errno == EINTR) {
  }
  close(fd);
  puffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return puffer;
}

std::string verweisZiel(const std::string& pfad) {
  std::string p = pfad;
  // As the system does, at most 40 links in a row; a loop is left as it is
  // (writing to it then fails with the system's reason).
  for (int i = 0; i < 40; ++i) {
    char ziel[4096];
    ssize_t n = readlink(p.c_str(), ziel, sizeof ziel - 1);
    if (n < 0) return p;
    std::string z(ziel, static_cast<size_t>(n));
    if (!z.starts_with('/')) {
      size_t schnitt = p.rfind('/');
      z = (schnitt == std::string::npos ? "" : p.substr(0, schnitt + 1)) + z;
    }
    p = z;
  }
  return p;
}

std::string verweigertUrsache() {
  return zweisprachig("Prüfe die Rechte dieses Ordners und versuche es nochmal.",
                      "Check the permissions of this folder and try again.");
}

std::expected<void, Fehler> erstelleOrdner(const std::string& pfad, bool privat) {
  // Each missing parent from the top down, as mkdir -p does.
  for (size_t i = 1; i <= pfad.size(); ++i) {
    if (i < pfad.size() && pfad[i] != '/') continue;
    std::string teil = pfad.substr(0, i);
    if (mkdir(teil.c_str(), privat ? 0700 : 0755) != 0 && errno != EEXIST) return systemFehler(DateiSchritt::ordner, teil, errno);
  }
  struct stat st {};
  if (stat(pfad.c_str(), &st) != 0) return systemFehler(DateiSchritt::ordner, pfad, errno);
  if (!S_ISDIR(st.st_mode)) return systemFehler(DateiSchritt::ordner, pfad, ENOTDIR);
  return {};
}

Ersetzbar ersetzbar(const std::string& pfad) {
  struct stat st{}, ordner{};
  std::string o = elternOrdner(pfad);
  if (stat(pfad.c_str(), &st) != 0 || stat(o.empty() ? "." : o.c_str(), &ordner) != 0) return Ersetzbar::gesperrt;
  if (!(st.st_mode & S_IWUSR)) return Ersetzbar::schreibgeschuetzt;
  if (access(o.empty() ? "." : o.c_str(), W_OK | X_OK) != 0) return Ersetzbar::gesperrt;
  // In a folder with the sticky bit only the file's or the folder's owner
  // may rename it.
  uid_t ich = geteuid();
  if ((ordner.st_mode & S_ISVTX) && ich != 0 && st.st_uid != ich && ordner.st_uid != ich) return Ersetzbar::gesperrt;
  return Ersetzbar::ja;
}

}  // namespace vantiro
