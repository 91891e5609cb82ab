/*
 * Lets GoogleTest strip its flags from the UTF-16 command line, then converts the rest to UTF-8.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include "host/wide_text.h"
#include "host/win32.h"

#include <shellapi.h>

namespace e2e {

std::vector<std::string> InitTestsAndTakeArguments() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  testing::InitGoogleTest(&argc, argv);
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Utf8FromWide(argv[i]));
  // One block holds the array and its strings.
  LocalFree(argv);
  return arguments;
}

}  // namespace e2e
