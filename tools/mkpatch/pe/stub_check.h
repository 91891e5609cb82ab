// Checks that a file can carry a payload: a 32-bit Windows GUI program with
// no marker of its own and nothing appended yet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mkpatch {

struct StubCheck {
  uint64_t ImageEnd = 0;  // end of the headers and of the last section's data
  // Zero bytes to append so that the stub ends in the marker's four zeros.
  uint32_t ZeroFill = 0;
  // The check block versions it reads, as bits (1 << version).
  uint32_t BlockVersions = 0;
  std::vector<std::string> Warnings;
};

// Throws Refusal, its text starting with the name.
StubCheck CheckStub(std::string_view name, std::string_view bytes);

}  // namespace mkpatch
