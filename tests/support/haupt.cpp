// The test programs' entry. Like the program itself, it ends the process
// without running static destructors: background tasks of Apps that live to
// the end (as the program's one App does) may still be inside a library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int code = RUN_ALL_TESTS();
  std::fflush(nullptr);
  std::_Exit(code);
}
