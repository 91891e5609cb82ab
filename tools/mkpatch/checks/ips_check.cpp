#include "mkpatch/checks/ips_check.h"

#include <algorithm>

#include "base/byte_order.h"
#include "mkpatch/checks/wrong_input.h"
#include "mkpatch/shared/number_text.h"
#include "mkpatch/shared/tool_error.h"
#include "patch/payload_marker.h"

namespace mkpatch {
namespace {

constexpr uint64_t kHeaderSize = kPayloadHeaderLength;
constexpr uint64_t kTerminatorSize = 3;
constexpr uint64_t kTruncationSize = 3;

uint16_t U16At(std::string_view bytes, uint64_t at) {
  return ReadU16BE(bytes.data() + at);
}

// Why the file ends inside the record that starts at `start`.
std::string CutShortText(std::string_view bytes, uint64_t start, uint64_t number) {
  const uint64_t size = bytes.size();
  const uint64_t left = size - start;
  const std::string end = "the file ends at " + BytePosition(size);
  const std::string record = "record " + std::to_string(number) + " at " + BytePosition(start);
  if (left == 0) {
    return "no \"EOF\" at its end: " + end + " after " + Counted(number - 1, "record", "records");
  }
  if (left < 3) {
    return "no \"EOF\" at its end: " + end + ", " + Counted(left, "byte", "bytes") +
           " into the next record's offset or \"EOF\" at " + BytePosition(start);
  }
  if (left < 5) return record + " is cut short in its length field: " + end;
  const uint16_t length = U16At(bytes, start + 3);
  if (length == 0) return record + " is cut short in its run count and value: " + end;
  return record + " is cut short: its " + std::to_string(length) + " data bytes would end at " +
         BytePosition(start + 5 + length) + ", " + end;
}

// The record whose offset the program took for "EOF"; its length field
// starts at `at`, and the stream holds all of it.
PatchRecord RecordAtTerminatorOffset(std::string_view bytes, uint64_t at, uint16_t length) {
  PatchRecord record;
  record.Offset = kTerminatorOffset;
  record.Length = length;
  const auto* field = reinterpret_cast<const uint8_t*>(bytes.data() + at + 2);
  if (length > 0) {
    record.Data = field;
  } else {
    record.RunCount = ReadU16BE(field);
    record.RunValue = field[2];
  }
  return record;
}

// Bytes behind "EOF" are either a truncation size, or the rest of a stream
// in which a record starts at the terminator's offset.
void JudgeTrailingBytes(const std::string& name, std::string_view bytes, uint64_t terminator,
                        const WalkFrom& walkFrom, IpsCheck& check) {
  std::vector<std::string>& warnings = check.Warnings;
  const uint64_t after = terminator + kTerminatorSize;
  const uint64_t left = bytes.size() - after;
  check.StreamEnd = after;
  if (left == 0) return;
  if (left == kTruncationSize) {
    const uint32_t size = ReadU24BE(bytes.data() + after);
    warnings.push_back(name + ": 3 bytes follow \"EOF\" at " + BytePosition(after) +
                       ", a truncation size (" + HexNumber(size) +
                       "); the patch executable ignores them and never shortens a file");
    return;
  }
  if (left >= 2) {
    const uint16_t length = U16At(bytes, after);
    const uint64_t next = after + 2 + (length == 0 ? 3 : length);
    if (next < bytes.size()) {
      const PayloadWalk rest = walkFrom(next);
      if (rest.Terminator) {
        const std::string dropped = rest.Records.empty()
                                        ? "it would never be written"
                                        : "it and the " +
                                              Counted(rest.Records.size(), "record", "records") +
                                              " after it would never be written";
        warnings.push_back(name + ": the record at " + BytePosition(terminator) + " starts at " +
                           BytePosition(kTerminatorOffset) +
                           ", which the program reads as \"EOF\": " + dropped);
        if (check.Unread.empty()) check.UnreadText = warnings.back();
        check.Unread.push_back(RecordAtTerminatorOffset(bytes, after, length));
        check.Unread.insert(check.Unread.end(), rest.Records.begin(), rest.Records.end());
        check.Kept.push_back(rest.Bytes);
        check.StreamEnd = *rest.Terminator + kTerminatorSize;
        if (check.StreamEnd < bytes.size()) {
          JudgeTrailingBytes(name, bytes, *rest.Terminator, walkFrom, check);
        }
        return;
      }
    }
  }
  warnings.push_back(name + ": " + Counted(left, "byte follows", "bytes follow") + " \"EOF\" at " +
                     BytePosition(after) + "; the patch executable ignores them");
}

}  // namespace

namespace {

void Count(IpsTotals& totals, const PatchRecord& r) {
  if (r.IsRun()) {
    ++totals.RunRecords;
    totals.RunBytes += r.RunCount;
  } else {
    ++totals.DataRecords;
    totals.DataBytes += r.Length;
  }
  if (r.ByteCount() > 0) {
    const uint64_t last = uint64_t{r.Offset} + r.ByteCount() - 1;
    totals.HighestPosition = std::max(totals.HighestPosition.value_or(0), last);
  }
}

}  // namespace

IpsTotals CountRecords(const std::vector<PatchRecord>& records) {
  IpsTotals totals;
  for (const PatchRecord& r : records) Count(totals, r);
  return totals;
}

IpsTotals CountRecords(const RecordTable& table) {
  IpsTotals totals;
  for (size_t row = 0; row < table.RowCount(); ++row) Count(totals, table.Record(row));
  return totals;
}

std::string TotalsText(const IpsTotals& totals) {
  std::string text = Counted(totals.Records(), "record", "records") + " (" +
                     std::to_string(totals.DataRecords) + " data, " +
                     std::to_string(totals.RunRecords) + " run), " +
                     Counted(totals.DataBytes, "data byte", "data bytes") + ", " +
                     Counted(totals.RunBytes, "run byte", "run bytes") + ", ";
  if (totals.HighestPosition) {
    text += "up to " + BytePosition(*totals.HighestPosition);
  } else {
    text += "writing nothing";
  }
  return text;
}

void CheckIpsHeader(const std::string& name, std::string_view bytes) {
  const PayloadHeaderBytes header = PayloadHeader();
  const std::string_view patch(reinterpret_cast<const char*>(header.data()), header.size());
  if (bytes.substr(0, kHeaderSize) == patch) return;
  if (!bytes.empty() && bytes.size() < kHeaderSize && patch.substr(0, bytes.size()) == bytes) {
    throw Refusal{name + ": cut short in its header \"PATCH\": the file ends at " +
                  BytePosition(bytes.size())};
  }
  const std::string what = NameWrongInput(bytes);
  if (!what.empty()) throw Refusal{name + ": not an IPS patch: it is " + what};
  throw Refusal{name + ": not an IPS patch: no \"PATCH\" at byte 0 (it starts with " +
                LeadingBytes(bytes, 8) + ")"};
}

IpsCheck CheckIpsRecords(const std::string& name, std::string_view bytes,
                         const WalkFrom& walkFrom) {
  IpsCheck check;
  check.Walk = walkFrom(kHeaderSize);
  if (check.Walk.CutRecord) {
    throw Refusal{name + ": " +
                  CutShortText(bytes, *check.Walk.CutRecord, check.Walk.Records.size() + 1)};
  }
  check.Totals = CountRecords(check.Walk.Records);
  if (check.Walk.Records.empty()) {
    check.Warnings.push_back(name + ": the patch has no records; it would change nothing");
  }
  for (size_t i = 0; i < check.Walk.Records.size(); ++i) {
    if (check.Walk.Records[i].ByteCount() == 0) {
      check.Warnings.push_back(name + ": record " + std::to_string(i + 1) + " at " +
                               BytePosition(check.Walk.Records[i].Offset) +
                               " is a run of 0 bytes, which writes nothing");
    }
  }
  JudgeTrailingBytes(name, bytes, *check.Walk.Terminator, walkFrom, check);
  return check;
}

}  // namespace mkpatch
