// Judges an IPS file by what the program's reader makes of it: refuses what
// would stop the patch executable, warns about what it would pass over.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mkpatch/checks/payload_walk.h"
#include "patch/patch_record.h"
#include "patch/record_table.h"

namespace mkpatch {

struct IpsTotals {
  uint64_t DataRecords = 0;
  uint64_t RunRecords = 0;
  uint64_t DataBytes = 0;
  uint64_t RunBytes = 0;
  std::optional<uint64_t> HighestPosition;  // unset when nothing is written

  uint64_t Records() const { return DataRecords + RunRecords; }
};

IpsTotals CountRecords(const std::vector<PatchRecord>& records);
IpsTotals CountRecords(const RecordTable& table);

// "12 records (10 data, 2 run), 3456 data bytes, 17 run bytes, up to byte 74575 (0x1234F)"
std::string TotalsText(const IpsTotals& totals);

// Refuses a file that does not begin with "PATCH", naming what it is instead.
void CheckIpsHeader(const std::string& name, std::string_view bytes);

// Runs the program's reader over the IPS file's bytes from a position of
// that file on, with positions in the result counted the same way.
using WalkFrom = std::function<PayloadWalk(uint64_t position)>;

struct IpsCheck {
  PayloadWalk Walk;
  IpsTotals Totals;
  std::vector<std::string> Warnings;
  // The program stops at a record that starts at offset 454F46: from the
  // first such record on, every record of the stream, which it never reads.
  std::vector<PatchRecord> Unread;
  // What the records' data point into, besides the bytes given to the check.
  std::vector<KeptBytes> Kept;
  // What is said of the first of them (also among the warnings).
  std::string UnreadText;
  // The byte after the stream's last "EOF"; bytes from there on belong to
  // no record (a truncation size, junk).
  uint64_t StreamEnd = 0;
};

// Throws Refusal, its text starting with the name. Records may point into
// bytes, which must outlive the result.
IpsCheck CheckIpsRecords(const std::string& name, std::string_view bytes, const WalkFrom& walkFrom);

}  // namespace mkpatch
