/*
 * Helpers with which tests set up and inspect files, a temporary folder and the process
 * environment. Paths travel as UTF-8 strings and become filesystem paths only at the point of use.
 * A TempOrdner owns its folder, so paths built with its `/` are good only while it lives.
 */
#include "tests/support/dateien.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/pfad.h"
#include "platform/zufall.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/wtext.h"
#else
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace vantiro::test {

namespace fs = std::filesystem;

TempOrdner::TempOrdner() {
  unsigned char z[6];
  zufallsBytes(z, sizeof z);
  std::string name = "vantiro-test-";
  // Only the low four bits of each byte count (0xA7 gives "7"), so the name ends in six hex
  // digits.
  for (unsigned char b : z) name += "0123456789abcdef"[b & 15];
  fs::path p = fs::temp_directory_path() / name;
  fs::create_directories(p);
  pfad = utf8(p);
}

TempOrdner::~TempOrdner() {
  std::error_code ec;
  // Qualified because the member `pfad` hides the function here. With `ec` a failed removal is
  // ignored instead of throwing out of the destructor.
  fs::remove_all(vantiro::pfad(pfad), ec);
}

std::string TempOrdner::operator/(const std::string& name) const { return utf8(vantiro::pfad(pfad) / vantiro::pfad(name)); }

void schreibe(const std::string& pfad, const std::string& inhalt) {
  // The temporary stream closes at the end of this statement, so the content can be read back on
  // return.
  std::ofstream(vantiro::pfad(pfad), std::ios::binary) << inhalt;
}

std::string grosseUserIni(size_t bytes) {
  std::string docks = "[";
  for (int i = 0; i < 200; ++i) {
    if (i) docks += ", ";
    docks += "{\"title\": \"Dock " + std::to_string(i) + "\", \"url\": \"https://example.com/d/" + std::to_string(i) +
             "\", \"uuid\": \"" + std::to_string(100000 + i) + "-aaaa-bbbb\"}";
  }
  docks += "]";
  std::string ini = "\xEF\xBB\xBF[General]\nLastVersion=520093699\n\n[BasicWindow]\nExtraBrowserDocks=" + docks + "\n";
  // Whole lines are added, so the result may overshoot `bytes`; Key27 gets 200 times "B" (27 % 26
  // = 1).
  for (int i = 0; ini.size() < bytes; ++i)
    ini += "Key" + std::to_string(i) + "=" + std::string(200, static_cast<char>('A' + i % 26)) + "\n";
  return ini;
}

std::string lies(const std::string& pfad) {
  std::ifstream s(vantiro::pfad(pfad), std::ios::binary);
  std::stringstream inhalt;
  inhalt << s.rdbuf();
  return inhalt.str();
}

std::vector<std::string> zeilen(const std::string& pfad) {
  // Binary mode: on Windows a CRLF file's lines keep their "\r".
  std::ifstream s(vantiro::pfad(pfad), std::ios::binary);
  std::vector<std::string> aus;
  for (std::string z; std::getline(s, z);) aus.push_back(z);
  return aus;
}

std::vector<std::string> namenIn(const std::string& ordner) {
  std::vector<std::string> namen;
  for (const auto& e : fs::directory_iterator(pfad(ordner))) namen.push_back(utf8(e.path().filename()));
  // Directory order is unspecified; sorting by bytes puts "B" before "a".
  std::sort(namen.begin(), namen.end());
  return namen;
}

bool unveraenderlich(const std::string& pfad, bool an) {
#ifdef _WIN32
  (void)pfad;
  (void)an;
  return false;
#else
  int fd = open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = an ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  // Written only after a successful read, else the file's other flags would be cleared. A file
  // left immutable also defeats the removal in ~TempOrdner.
  ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return ok;
#endif
}

void setzeUmgebung(const std::string& name, const char* wert) {
#ifdef _WIN32
  SetEnvironmentVariableW(zuWide(name).c_str(), wert ? zuWide(wert).c_str() : nullptr);
#else
  if (wert) {
    setenv(name.c_str(), wert, 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}

}  // namespace vantiro::test
