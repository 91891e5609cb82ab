// mkpatch: the thin entry point. Arguments arrive as UTF-8 on every platform.
#include <cstdio>
#include <string>
#include <vector>

#include "mkpatch/commands/commands.h"
#include "mkpatch/platform/interrupt.h"
#ifdef _WIN32
#include "host/wide_text.h"
#endif

namespace {

int Run(std::vector<std::string> arguments) {
  // Comes before the command runs, so that it is in place before the command can make a temporary
  // file.
  mkpatch::RemoveTemporariesOnInterrupt();
  mkpatch::Console console;
  const int status = mkpatch::RunMkpatch(arguments, console);
  // The text gathered in console is printed here, once the command has returned, errors ahead of
  // normal output.
  std::fputs(console.Err.c_str(), stderr);
  std::fputs(console.Out.c_str(), stdout);
  return status;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Utf8FromWide(argv[i]));
  return Run(std::move(arguments));
}
#else
int main(int argc, char** argv) {
  // Skips argv[0], as the Windows loop does by starting at 1.
  return Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
