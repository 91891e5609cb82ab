// A plain reading of the rollback journal, written from
// docs/rollback-journal.md alone: whether a journal is one of ours and
// complete, whether it fits the file that stands under its name, the file
// its playback makes, and a writer of version 2 journals from the page.
// Kept apart from the target so that a later version of the journal
// changes this file only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ips_model.h"

namespace model {

struct Journal {
  uint16_t version = 1;
  bool prepared = false;
  uint64_t length = 0;  // the file's length to put back (the old length)
  uint64_t grown = 0;
  uint64_t final = 0;
  std::vector<std::string> names;
  struct Range {
    uint64_t position;
    Bytes bytes;
    bool beginsWrite = true;
    Bytes written;  // for the writer: what the apply puts there, as long as bytes
  };
  std::vector<Range> ranges;
  Bytes checks;  // version 2: the checks of the pieces, in order
};

// Whether a file of these bytes under the journal's name is one of ours
// (the page's section 1, on a POSIX system): it begins with the magic (or
// is as much of it as it holds), or it is empty.
bool IsOurs(const Bytes& bytes);
// Nothing when the journal is incomplete (the page's section 3).
std::optional<Journal> ReadJournal(const Bytes& bytes);
// Whether a complete journal fits the file now there (section 3); a
// version 1 journal fits any.
bool Fits(const Journal& journal, const Bytes& file);
// The file once the journal is played back into it: each range's bytes at
// its position in order, then the stated length.
Bytes PlayedBack(const Journal& journal, Bytes file);
// A version 2 journal of the journal's lengths, names and ranges, each
// range's check made of its written bytes (section 2).
Bytes WriteJournal(const Journal& journal);

}  // namespace model
