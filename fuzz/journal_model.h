// A plain reading of the rollback journal, written from
// docs/rollback-journal.md alone: whether a journal is complete, and the
// file its playback makes. Kept apart from the target so that a later
// version of the journal changes this file only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ips_model.h"

namespace model {

struct Journal {
  uint64_t length = 0;  // the file's length to put back
  struct Range {
    uint64_t position;
    Bytes bytes;
  };
  std::vector<Range> ranges;
};

// Nothing when the journal is incomplete (the page's section 3).
std::optional<Journal> ReadJournal(const Bytes& bytes);
// The file once the journal is played back into it: each range's bytes at
// its position in order, then the stated length.
Bytes PlayedBack(const Journal& journal, Bytes file);

}  // namespace model
