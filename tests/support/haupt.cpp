// The test programs' entry. Like the program itself, it ends the process
// without running static destructors: background tasks of Apps that live to
// the end (as the program's one App does) may still be inside a library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "obs/portable.h"
#include "tests/support/dateien.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Apps that start-up makes live on with their background tasks: they must
  // not read the user's saved connection or search the user's folders.
  vantiro::test::TempOrdner konfig;
  vantiro::test::setzeUmgebung("VANTIRODOCKS_KONFIG", konfig.pfad.c_str());
  vantiro::portableSearchRoots = [] { return std::vector<std::string>{}; };
  int code = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
  // The leak check that exit would have run.
  __lsan_do_leak_check();
#endif
  std::fflush(nullptr);
  std::_Exit(code);
}
