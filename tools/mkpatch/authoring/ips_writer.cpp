#include "mkpatch/authoring/ips_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/byte_order.h"
#include "mkpatch/authoring/ips_limits.h"

namespace mkpatch {
namespace {

// Offset, length and data of the largest record.
constexpr size_t kLargestRecordBytes = kRecordHeaderSize + kLargestRecord;
constexpr size_t kTerminatorSize = 3;

char* PutU16BE(char* out, uint32_t value) {
  WriteU16BE(out, static_cast<uint16_t>(value));
  return out + 2;
}

char* PutU24BE(char* out, uint32_t value) {
  WriteU24BE(out, value);
  return out + 3;
}

}  // namespace

IpsEncoder::IpsEncoder(const TargetBytes& target, Emit emit)
    : target_(target), emit_(std::move(emit)) {
  // A record takes at most 8 bytes for each byte it writes, and no two write
  // the same byte: a small target needs no more than that.
  Grow(static_cast<size_t>(std::min<uint64_t>(kPiece + kLargestRecordBytes, 5 + 8 * target.Size()) +
                           kTerminatorSize));
  std::memcpy(buffer_.get(), "PATCH", 5);
  used_ = 5;
}

void IpsEncoder::Grow(size_t capacity) {
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (used_ != 0) std::memcpy(grown.get(), buffer_.get(), used_);
  buffer_ = std::move(grown);
  capacity_ = capacity;
}

void IpsEncoder::Take(const PlannedRecord* records, size_t count) {
  const std::string_view modified = target_.Modified();
  for (const PlannedRecord* r = records; r != records + count; ++r) {
    if (!IsRecordStart(r->Offset) || r->Size == 0 || r->Size > kLargestRecord) {
      throw std::logic_error("record cannot be written");
    }
    if (used_ >= kPiece) {
      emit_(std::string_view(buffer_.get(), used_), false);
      emitted_ += used_;
      used_ = 0;
    }
    const size_t bytes = r->Kind == RecordKind::Data ? kRecordHeaderSize + r->Size : kRunRecordSize;
    if (used_ + bytes + kTerminatorSize > capacity_) {
      Grow(std::max(capacity_ * 2, used_ + bytes + kTerminatorSize));
    }
    char* at = buffer_.get() + used_;
    at = PutU24BE(at, r->Offset);
    if (r->Kind == RecordKind::Data) {
      at = PutU16BE(at, r->Size);
      // The modified file's bytes in one piece, then any that lie past its end.
      const uint64_t end = uint64_t{r->Offset} + r->Size;
      const uint64_t inside = std::min<uint64_t>(end, modified.size());
      if (inside > r->Offset) {
        const auto length = static_cast<size_t>(inside - r->Offset);
        const char* const from = modified.data() + r->Offset;
        // Most records are a few bytes long: a call of memcpy costs more.
        if (length <= 16) {
          for (size_t i = 0; i < length; ++i) at[i] = from[i];
        } else {
          std::memcpy(at, from, length);
        }
        at += length;
      }
      for (uint64_t p = std::max<uint64_t>(r->Offset, inside); p < end; ++p) {
        *at++ = static_cast<char>(target_.At(p));
      }
    } else {
      at = PutU16BE(at, 0);
      at = PutU16BE(at, r->Size);
      *at++ = static_cast<char>(r->RunValue);
    }
    used_ += bytes;
  }
  records_ += count;
}

void IpsEncoder::Finish() {
  std::memcpy(buffer_.get() + used_, "EOF", kTerminatorSize);
  used_ += kTerminatorSize;
  emit_(std::string_view(buffer_.get(), used_), true);
  emitted_ += used_;
  used_ = 0;
}

std::string WriteIps(const std::vector<PlannedRecord>& records, const TargetBytes& target) {
  std::string out;
  out.reserve(static_cast<size_t>(PatchSize(records)));
  IpsEncoder encoder(target, [&](std::string_view piece, bool) { out.append(piece); });
  encoder.Take(records.data(), records.size());
  encoder.Finish();
  return out;
}

std::string PlanIps(const TargetBytes& target) {
  std::string out;
  IpsEncoder encoder(target, [&](std::string_view piece, bool) { out.append(piece); });
  PlanRecords(target, encoder);
  encoder.Finish();
  return out;
}

}  // namespace mkpatch
