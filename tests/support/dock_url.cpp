// Reads addresses, one a line, hex-encoded (so that tabs and line breaks can
// be part of one), and prints for each the dock id the program reads from
// it, or an empty line. The URL standard's reference parser checks the
// answers (tests/service/whatwg.test.mjs).
#include <iostream>
#include <string>

#include "service/dockadresse.h"

int main() {
  std::string zeile;
  while (std::getline(std::cin, zeile)) {
    std::string adresse;
    for (size_t i = 0; i + 1 < zeile.size(); i += 2) adresse += static_cast<char>(std::stoi(zeile.substr(i, 2), nullptr, 16));
    std::cout << vantiro::dockKennungAusURL(adresse) << "\n";
  }
}
