#include "tool_test_support.h"

#include "mkpatch/commands/commands.h"
#include "way_out_check.h"

namespace mkpatch_test {

ToolRun RunTool(const std::vector<std::string>& arguments) {
  mkpatch::Console console;
  // The tool's own files, open while a command turns a raised error into a
  // refusal, are its to close.
  const HeldByTest toolFiles(HeldByTest::Every::File);
  const int status = mkpatch::RunMkpatch(arguments, console);
  return {status, console.Out, console.Err};
}

}  // namespace mkpatch_test
