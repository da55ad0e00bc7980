#pragma once
#include <string>
#include <vector>

namespace vantiro::test {

// A fresh folder below the system's temporary folder, removed again at the end.
struct TempOrdner {
  TempOrdner();
  ~TempOrdner();
  TempOrdner(const TempOrdner&) = delete;
  std::string pfad;
  std::string operator/(const std::string& name) const;  // UTF-8 path inside
};

void schreibe(const std::string& pfad, const std::string& inhalt);
std::string lies(const std::string& pfad);  // "" when it cannot be read
std::vector<std::string> zeilen(const std::string& pfad);  // none when it cannot be read
std::vector<std::string> namenIn(const std::string& ordner);  // the names in a folder, sorted
// A user.ini of at least `bytes` for benchmarks: a byte order mark, 200
// foreign docks, then long keys.
std::string grosseUserIni(size_t bytes);

// Sets (or, with nullptr, removes) an environment variable of this process.
void setzeUmgebung(const std::string& name, const char* wert);

// Linux only: sets or clears the file's immutable flag (nobody, root
// included, may then replace or change it). False where the file system or
// the rights do not allow it.
bool unveraenderlich(const std::string& pfad, bool an);

}  // namespace vantiro::test
