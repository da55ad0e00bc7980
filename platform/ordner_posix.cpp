/*
 * Finds the user's folders and the running program's path on a POSIX system, from environment
 * variables and /proc, without checking that a folder exists. Lookups with no answer give nullopt
 * or an empty list. The config and cache folders share one helper, which falls back on the home
 * folder.
 */
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/ordner.h"

namespace vantiro {

namespace {

std::optional<std::string> xdg(const char* variable, const char* unterHome) {
  // A relative value counts as unset: with XDG_CACHE_HOME=cache and HOME=/home/u the result is
  // /home/u/.cache.
  if (auto v = umgebung(variable); v && !v->empty() && v->front() == '/') return v;
  auto home = profilOrdner();
  if (!home) return std::nullopt;
  return *home + "/" + unterHome;
}

}  // namespace

std::optional<std::string> umgebung(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  // Unset gives nullopt, set but empty gives "", so xdg and profilOrdner test for both.
  if (!v) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> profilOrdner() {
  auto h = umgebung("HOME");
  if (!h || h->empty()) return std::nullopt;
  return h;
}

// Stand-in: the APPDATA value where a test sets it, else the XDG folder.
std::optional<std::string> roamingOrdner() {
  if (auto v = umgebung("APPDATA")) return v;
  return xdg("XDG_CONFIG_HOME", ".config");
}
// The stand-in has no such name: the usual places in the home folder count.
std::optional<std::string> systemDokumente() { return std::nullopt; }
std::vector<std::string> systemSchutzOrdner() { return {}; }
std::optional<std::string> cacheOrdner() { return xdg("XDG_CACHE_HOME", ".cache"); }
std::optional<std::string> konfigOrdner() { return xdg("XDG_CONFIG_HOME", ".config"); }
std::vector<std::string> laufwerksWurzeln() { return {}; }

std::optional<std::string> registrierterOrdner(std::string_view) { return std::nullopt; }

std::optional<std::string> geladenesProgramm() {
  std::vector<char> puffer(4096);
  ssize_t n = readlink("/proc/self/exe", puffer.data(), puffer.size());
  // readlink cuts a long path silently and adds no terminating zero, so a result filling all 4096
  // bytes counts as failure.
  if (n <= 0 || static_cast<size_t>(n) >= puffer.size()) return std::nullopt;
  return std::string(puffer.data(), static_cast<size_t>(n));
}

}  // namespace vantiro
