// libFuzzer target: any content of the saved connection file. What is read
// is written and read again to the same connection, and the validity rule
// gives the same verdict on both.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/verbindung.h"

using namespace vantiro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  auto v = verbindungAus(std::string_view(reinterpret_cast<const char*>(daten), groesse));
  if (!v) return 0;
  std::string json = verbindungJSON(*v);
  auto zurueck = verbindungAus(json);
  if (!zurueck || verbindungJSON(*zurueck) != json || gueltig(*zurueck) != gueltig(*v)) std::abort();
  return 0;
}
