#pragma once
// Whether an obs64.exe of this session runs: the tests' look at the process
// list, as the program itself takes it.
#include "platform/prozesse.h"

namespace vantiro::test {

inline bool obsLaeuft() { return !prozesse("obs64.exe").empty(); }

}  // namespace vantiro::test
