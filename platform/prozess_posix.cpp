#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/prozess.h"

extern char** environ;

namespace vantiro {

namespace {

struct Gestartet {
  pid_t pid;
  int lesen;  // read end of the output pipe, or -1
};

std::expected<Gestartet, std::string> spawne(const Kind& k, bool ausgabe) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string_view eintrag(*e);
    bool ersetzt = false;
    for (const auto& [name, wert] : k.umgebung)
      if (eintrag.starts_with(name + "=")) ersetzt = true;
    if (!ersetzt) env.emplace_back(eintrag);
  }
  for (const auto& [name, wert] : k.umgebung) env.push_back(name + "=" + wert);

  std::vector<char*> argv{const_cast<char*>(k.programm.c_str())};
  for (const auto& a : k.argumente) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  int rohr[2] = {-1, -1};
  if (ausgabe) {
    if (pipe2(rohr, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
    posix_spawn_file_actions_adddup2(&aktionen, rohr[1], 1);
    posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
  if (!k.arbeitsOrdner.empty()) posix_spawn_file_actions_addchdir_np(&aktionen, k.arbeitsOrdner.c_str());
  // Like a Windows child, which inherits no handles: the local interface's
  // connections stay with this process.
  posix_spawn_file_actions_addclosefrom_np(&aktionen, 3);

  // This program waits for its end signals on a thread of its own, with
  // them blocked everywhere else: a child starts with none blocked.
  posix_spawnattr_t attribute;
  posix_spawnattr_init(&attribute);
  sigset_t keine, ende;
  sigemptyset(&keine);
  sigemptyset(&ende);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&ende, sig);
  posix_spawnattr_setsigmask(&attribute, &keine);
  posix_spawnattr_setsigdefault(&attribute, &ende);
  posix_spawnattr_setflags(&attribute, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, k.programm.c_str(), &aktionen, &attribute, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&aktionen);
  posix_spawnattr_destroy(&attribute);
  if (ausgabe) close(rohr[1]);
  if (rc != 0) {
    if (ausgabe) close(rohr[0]);
    return std::unexpected(k.programm + ": " + std::strerror(rc));
  }
  return Gestartet{pid, rohr[0]};
}

int warte(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

// No elevation here, so never more rights than the desktop.
std::function<bool()> mehrRechteAlsDieShell = [] { return false; };

std::expected<void, std::string> starte(const Kind& k) {
  auto g = spawne(k, false);
  if (!g) return std::unexpected(g.error());
  // Reap the child in the background so that it does not linger as a zombie.
  std::thread([pid = g->pid] { warte(pid); }).detach();
  return {};
}

std::expected<KindStand, std::string> starteBisBereit(const Kind& k, const std::function<bool()>& bereit,
                                                      std::chrono::milliseconds grenze, int* code) {
  auto g = spawne(k, false);
  if (!g) return std::unexpected(g.error());
  auto bis = std::chrono::steady_clock::now() + grenze;
  for (;;) {
    if (bereit()) {
      std::thread([pid = g->pid] { warte(pid); }).detach();
      return KindStand::bereit;
    }
    int status = 0;
    if (waitpid(g->pid, &status, WNOHANG) == g->pid) {
      if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
      return KindStand::beendet;
    }
    if (std::chrono::steady_clock::now() >= bis) {
      kill(g->pid, SIGKILL);
      warte(g->pid);
      return KindStand::zeitUm;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::string nimmUmgebungsWert(const std::string& name) {
  const char* w = std::getenv(name.c_str());
  std::string wert = w ? w : "";
  unsetenv(name.c_str());
  return wert;
}

void schuetzeProzess() {
#ifdef __GLIBC__
  // A settings file of megabytes is read by many requests at once. With a
  // fixed threshold such buffers always come from their own mapping and go
  // back to the system when freed; glibc's moving threshold would otherwise
  // keep them in the heap after the first one. Few arenas keep the rest of
  // a burst's heap small.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  mallopt(M_ARENA_MAX, 2);
#endif
}

void fangeEndeSignale() {
  sigset_t menge;
  sigemptyset(&menge);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&menge, s);
  // Blocked here, so every thread started later inherits the mask and only
  // the waiting thread below ever takes these signals.
  if (pthread_sigmask(SIG_BLOCK, &menge, nullptr) != 0) return;
  try {
    std::thread([menge] {
      int signal = 0;
      while (sigwait(&menge, &signal) != 0) {
      }
      auto h = endeHandler();
      if (h.abschliessen) h.abschliessen();
      std::fflush(nullptr);
      std::_Exit(0);
    }).detach();
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_UNBLOCK, &menge, nullptr);  // no thread: the signals end the process as before
  }
}

void fangeSitzungsende() {}

bool beantworteSitzungsende(void*, unsigned, std::uintptr_t, long long&) { return false; }

long eigeneProzessNummer() { return static_cast<long>(getpid()); }

std::function<bool(std::chrono::milliseconds)> wacheUeberProzess(long nummer) {
  pid_t p = static_cast<pid_t>(nummer);
  // A child sees its parent end at once, as it is handed on to another;
  // another process may linger as a zombie until its parent reaps it.
  bool elternteil = getppid() == p;
  auto beendet = [p, elternteil] {
    if (elternteil) return getppid() != p;
    if (kill(p, 0) != 0) return errno == ESRCH;
    char pfad[64];
    std::snprintf(pfad, sizeof pfad, "/proc/%ld/stat", static_cast<long>(p));
    char zustand = 0;
    if (FILE* f = std::fopen(pfad, "r")) {
      if (std::fscanf(f, "%*d %*s %c", &zustand) != 1) zustand = 0;
      std::fclose(f);
    }
    return zustand == 'Z';
  };
  return [beendet](std::chrono::milliseconds grenze) {
    auto bis = std::chrono::steady_clock::now() + grenze;
    while (!beendet()) {
      if (std::chrono::steady_clock::now() >= bis) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  };
}

void gibSpeicherZurueck() {
#ifdef __GLIBC__
  // A trim walks every arena and costs more than a status poll: only when
  // the heap holds much that is free.
  if (mallinfo2().fordblks > 4 * 1024 * 1024) malloc_trim(0);
#endif
}

// Stand-in: there is no elevation, as on a Windows without consent.
std::expected<void, std::string> starteErhoeht(const Kind& k) {
  return std::unexpected(k.programm + ": no elevation on this system");
}

void setzeEignerFenster(void*) {}
void fensterGeschlossen(bool) {}

std::expected<int, ErhoehtFehler> laufeErhoeht(const std::string& programm, const std::vector<std::string>&,
                                               std::chrono::milliseconds) {
  return std::unexpected(ErhoehtFehler{.text = programm + ": no elevation on this system"});
}

std::vector<std::string> programmArgumente(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::expected<KindErgebnis, std::string> laufe(const Kind& k) {
  auto g = spawne(k, true);
  if (!g) return std::unexpected(g.error());
  KindErgebnis e;
  char puffer[4096];
  for (;;) {
    ssize_t n = read(g->lesen, puffer, sizeof puffer);
    if (n > 0) {
      e.ausgabe.append(puffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(g->lesen);
  e.code = warte(g->pid);
  return e;
}

// The stand-in runs its own kind of program file.
std::string_view programmKennung() { return "\x7f" "ELF"; }

}  // namespace vantiro
