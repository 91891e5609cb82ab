#include "mkpatch/checks/result_check.h"

#include <algorithm>
#include <cstring>

#include "mkpatch/shared/same_bytes.h"
#include "patch/payload_marker.h"
#include "patch/record_stream.h"

namespace mkpatch {
namespace {

// Each byte is value.
bool AllAre(const char* bytes, size_t count, uint8_t value) {
  return count == 0 || (static_cast<uint8_t>(bytes[0]) == value && IsConstantRun(bytes, count));
}

// The bytes are data's, or each is value where there is no data.
bool AreThese(const char* bytes, size_t count, const uint8_t* data, uint8_t value) {
  return data != nullptr ? SameBytes(bytes, reinterpret_cast<const char*>(data), count)
                         : AllAre(bytes, count, value);
}

}  // namespace

bool ResultCheck::Walk(std::string_view piece, bool last) {
  if (failed_ || ended_) return failed_ = true, false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
  size_t size = piece.size();
  if (!started_) {
    const PayloadHeaderBytes header = PayloadHeader();
    if (size < header.size() || std::memcmp(bytes, header.data(), header.size()) != 0) {
      return failed_ = true, false;
    }
    bytes += header.size();
    size -= header.size();
    started_ = true;
  }
  RecordStream stream(bytes, size);
  const RecordStep step = stream.ForEach([this](const PatchRecord& r) { Take(r); });
  const bool whole = stream.Position() == size;
  if (!last) {
    failed_ = failed_ || step != RecordStep::Cut || !whole;
  } else {
    ended_ = true;
    failed_ =
        failed_ || step != RecordStep::Terminator || !whole || !NoneRequired(end_, target_.Size());
  }
  return !failed_;
}

void ResultCheck::Take(const PatchRecord& r) {
  const uint64_t count = r.ByteCount();
  if (failed_ || count == 0 || r.Offset < end_) {
    failed_ = true;
    return;
  }
  const uint64_t common = std::min(target_.Original().size(), target_.Modified().size());
  const char* const original = target_.Original().data();
  const char* const modified = target_.Modified().data();
  // Most records write data where both files are, after a gap there: the
  // files are the same in the gap, and the data is the modified file's.
  const bool holds =
      !r.IsRun() && r.Offset + count <= common
          ? SameBytes(original + end_, modified + end_, static_cast<size_t>(r.Offset - end_)) &&
                SameBytes(modified + r.Offset, reinterpret_cast<const char*>(r.Data), count)
          : NoneRequired(end_, r.Offset) &&
                TargetHolds(r.Offset, count, r.IsRun() ? nullptr : r.Data, r.RunValue);
  if (!holds) {
    failed_ = true;
    return;
  }
  end_ = r.Offset + count;
  if (r.IsRun()) {
    ++totals_.RunRecords;
    totals_.RunBytes += count;
  } else {
    ++totals_.DataRecords;
    totals_.DataBytes += count;
  }
  totals_.HighestPosition = end_ - 1;
}

bool ResultCheck::NoneRequired(uint64_t from, uint64_t to) const {
  const std::string_view original = target_.Original();
  const std::string_view modified = target_.Modified();
  const uint64_t common = std::min(original.size(), modified.size());
  if (from < common) {
    const uint64_t end = std::min(to, common);
    if (!SameBytes(original.data() + from, modified.data() + from,
                   static_cast<size_t>(end - from))) {
      return false;
    }
  }
  // Growth comes as zeros up to the modified file's last byte, which is written.
  const uint64_t first = std::max(from, common);
  const uint64_t end = std::min<uint64_t>(to, modified.size());
  if (first < end) {
    return end < modified.size() &&
           AllAre(modified.data() + first, static_cast<size_t>(end - first), 0);
  }
  return true;
}

bool ResultCheck::TargetHolds(uint64_t at, uint64_t count, const uint8_t* bytes,
                              uint8_t value) const {
  const std::string_view original = target_.Original();
  const std::string_view modified = target_.Modified();
  if (at + count > target_.Size()) return false;
  // The modified file's bytes, then the original's that stay past its end.
  const uint64_t split = std::clamp<uint64_t>(modified.size(), at, at + count);
  const auto head = static_cast<size_t>(split - at);
  const auto tail = static_cast<size_t>(at + count - split);
  return (head == 0 || AreThese(modified.data() + at, head, bytes, value)) &&
         (tail == 0 ||
          AreThese(original.data() + split, tail, bytes ? bytes + head : nullptr, value));
}

}  // namespace mkpatch
