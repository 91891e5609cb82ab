// Whether an IPS file, walked by the program's reader, turns the original
// into the target. It follows the file in pieces as they are written, so
// that neither the file nor a list of its records is held: the records must
// come in ascending order and apart, each writing the target's own bytes,
// with no position between them that must be written, and the last must
// leave the file as long as the target.
#pragma once

#include <cstdint>
#include <string_view>

#include "mkpatch/checks/ips_check.h"
#include "mkpatch/shared/target_bytes.h"
#include "patch/patch_record.h"

namespace mkpatch {

class ResultCheck {
 public:
  explicit ResultCheck(const TargetBytes& target) : target_(target) {}

  // The next piece of the file, from "PATCH" on, each ending where a record
  // ends and the last one in "EOF". False from the first fault on.
  bool Walk(std::string_view piece, bool last);
  // Whether the last piece was walked and everything held.
  bool Holds() const { return ended_ && !failed_; }
  // The records as the reader found them.
  const IpsTotals& Totals() const { return totals_; }

 private:
  void Take(const PatchRecord& record);
  // Whether no position of [from, to) must be written.
  bool NoneRequired(uint64_t from, uint64_t to) const;
  // Whether the target's bytes at [at, at + count) are the given ones, or
  // all value when bytes is null.
  bool TargetHolds(uint64_t at, uint64_t count, const uint8_t* bytes, uint8_t value) const;

  const TargetBytes& target_;
  bool started_ = false;
  bool ended_ = false;
  bool failed_ = false;
  uint64_t end_ = 0;  // the position after the last record's last byte
  IpsTotals totals_;
};

}  // namespace mkpatch
