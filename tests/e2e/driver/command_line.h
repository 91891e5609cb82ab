// The test executable's own arguments, in UTF-8, after GoogleTest has taken
// its flags out.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// Hands GoogleTest its flags and returns the remaining arguments, the
// program's name left out.
std::vector<std::string> InitTestsAndTakeArguments();

}  // namespace e2e
