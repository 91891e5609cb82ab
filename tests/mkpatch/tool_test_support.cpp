#include "tool_test_support.h"

#include "mkpatch/commands/commands.h"

namespace mkpatch_test {

ToolRun RunTool(const std::vector<std::string>& arguments) {
  mkpatch::Console console;
  const int status = mkpatch::RunMkpatch(arguments, console);
  return {status, console.Out, console.Err};
}

}  // namespace mkpatch_test
