// libFuzzer target: any text as a dock address. An address the program
// accepts holds nothing a browser would repair before reading it (no
// backslash, no control character or space), names the service's host, and
// its id (where it can stand in an address as it is) leads back to itself
// through the plain form of a dock address.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/konfig.h"
#include "service/dockadresse.h"

using namespace vantiro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  std::string adresse(reinterpret_cast<const char*>(daten), groesse);
  std::string id = dockKennungAusURL(adresse);
  if (id.empty()) return 0;
  for (unsigned char c : adresse)
    if (c <= 0x20 || c == 0x7f || c == '\\') std::abort();
  if (id == "." || id == ".." || id.find('/') != std::string::npos) std::abort();
  // An id that can stand in an address as it is (escapes in the original
  // may decode to anything) is read back from the plain dock address.
  bool schlicht = true;
  for (unsigned char c : id) schlicht = schlicht && c > 0x20 && c != 0x7f && c != '\\' && c != '%' && c != '?' && c != '#';
  if (schlicht && dockKennungAusURL(std::string(dienstAdresse) + "/dock/" + id) != id) std::abort();
  return 0;
}
