// Writes planned records as an IPS file: "PATCH", the records, "EOF".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mkpatch/authoring/patch_plan.h"
#include "mkpatch/shared/target_bytes.h"

namespace mkpatch {

// Lays the records out as they come in a buffer of its own, and hands the
// file on in pieces of about a mebibyte, each ending where a record ends, so
// that the whole file is never held. Data records take their bytes from the
// target; no record may start at the terminator's offset or past the
// highest offset.
class IpsEncoder final : public PlannedRecordSink {
 public:
  // Takes each piece; last for the one that ends in "EOF".
  using Emit = std::function<void(std::string_view piece, bool last)>;
  IpsEncoder(const TargetBytes& target, Emit emit);

  void Take(const PlannedRecord* records, size_t count) override;
  // Lays out "EOF" and hands on the last piece.
  void Finish();

  uint64_t RecordCount() const { return records_; }
  uint64_t Size() const { return emitted_ + used_; }

 private:
  static constexpr size_t kPiece = size_t{1} << 20;

  // Room for capacity bytes, what is laid out kept.
  void Grow(size_t capacity);

  const TargetBytes& target_;
  Emit emit_;
  // Up to a piece, then room for the largest record and "EOF".
  std::unique_ptr<char[]> buffer_;
  size_t capacity_ = 0;
  size_t used_ = 0;
  uint64_t emitted_ = 0;
  uint64_t records_ = 0;
};

std::string WriteIps(const std::vector<PlannedRecord>& records, const TargetBytes& target);

// The records planned and written in one pass, without a list of them; the
// target must have no unreachable position.
std::string PlanIps(const TargetBytes& target);

}  // namespace mkpatch
