// The records that turn an original file into a modified one, chosen so that
// the patch takes as few bytes as the IPS format allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "mkpatch/shared/target_bytes.h"

namespace mkpatch {

enum class RecordKind : uint8_t { Data, Run };

struct PlannedRecord {
  RecordKind Kind = RecordKind::Data;
  uint32_t Offset = 0;
  uint32_t Size = 0;  // data bytes, or the run count; 1 to 65,535
  uint8_t RunValue = 0;

  friend bool operator==(const PlannedRecord&, const PlannedRecord&) = default;
};

struct PatchPlan {
  std::vector<PlannedRecord> Records;  // ascending, never overlapping
  // The first position that must be written but lies beyond what a record
  // can reach; Records is empty then.
  std::optional<uint64_t> Unreachable;
};

// Positions that must be written: those where the files differ, and past the
// original's end every non-zero byte of the modified file and its last byte
// (zeros before it come with the growth). Each is given as first and last.
struct PositionSpan {
  uint64_t First;
  uint64_t Last;
};
std::vector<PositionSpan> RequiredSpans(const TargetBytes& target);

// The first position that must be written but that no record reaches.
std::optional<uint64_t> FirstUnreachable(const TargetBytes& target);

// Takes the planned records in ascending order, some at a time, as they are
// planned.
class PlannedRecordSink {
 public:
  virtual void Take(const PlannedRecord* records, size_t count) = 0;

 protected:
  ~PlannedRecordSink() = default;
};

// Plans the records in one pass over the files, handing them on as each
// stretch is planned; the target must have no unreachable position.
void PlanRecords(const TargetBytes& target, PlannedRecordSink& sink);

PatchPlan PlanPatch(const TargetBytes& target);

// Size of the IPS file for these records, header and "EOF" included.
uint64_t PatchSize(const std::vector<PlannedRecord>& records);

}  // namespace mkpatch
