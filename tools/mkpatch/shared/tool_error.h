// The two ways a command fails. Each carries one line for standard error.
#pragma once

#include <string>

namespace mkpatch {

// An input or a file step the tool refuses: exit status 1.
struct Refusal {
  std::string Text;
};

// A command line that names no valid command: exit status 2.
struct UsageError {
  std::string Text;
};

}  // namespace mkpatch
