// Arguments after GoogleTest's flags: the stub, the window probe library and,
// for the full-disk check only, a folder on a nearly full volume.
#include <gtest/gtest.h>

#include <cstdio>

#include "driver/command_line.h"
#include "driver/probe_query.h"
#include "stub_program.h"

int main() {
  const auto arguments = e2e::InitTestsAndTakeArguments();
  if (arguments.size() < 2 || arguments.size() > 3) {
    fprintf(stderr, "usage: e2e_program [GOOGLETEST FLAGS] STUB.exe WINDOW_PROBE.dll [FOLDER]\n");
    return 2;
  }
  e2e::SetStubPath(arguments[0]);
  e2e::UseWindowProbe(arguments[1]);
  if (arguments.size() == 3) e2e::SetFullDiskFolder(arguments[2]);
  return RUN_ALL_TESTS();
}
