// Runs another program and waits for it: its arguments passed as they are,
// never through a shell; no standard input; its output kept for a message.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mkpatch {

struct ProgramRun {
  std::optional<int> Status;  // nothing when it could not be started
  std::string Output;         // standard output and error, together
  std::string Why;            // why it could not be started
};

// arguments[0] is looked for in the PATH.
ProgramRun RunProgram(const std::vector<std::string>& arguments);

}  // namespace mkpatch
