// Running the tool's command line in-process, as the mkpatch tests do.
#pragma once

#include <string>
#include <vector>

namespace mkpatch_test {

struct ToolRun {
  int Status;
  std::string Out;
  std::string Err;
};
ToolRun RunTool(const std::vector<std::string>& arguments);

}  // namespace mkpatch_test
