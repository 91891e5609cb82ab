#include "patch/patch_reader.h"

#include <algorithm>
#include <cstring>

#include "base/exception.h"
#include "patch/big_endian.h"

namespace {

constexpr uint32_t kReadAhead = 64 * 1024;

}  // namespace

PatchReader::PatchReader(ByteFile& file, uint32_t firstRecord)
    : file_(file), buffer_(kReadAhead), position_(firstRecord) {}

bool PatchReader::Next(PatchRecord& record) {
  if (ended_) return false;
  uint8_t field[3];
  Take(field, 3);
  const uint32_t offset = ReadU24BE(field);
  if (offset == kTerminatorOffset) {
    ended_ = true;
    // Leave the file where reading field by field would have left it.
    file_.SeekTo(static_cast<uint32_t>(position_));
    return false;
  }
  record.Offset = offset;
  Take(field, 2);
  record.Length = ReadU16BE(field);
  if (record.IsRun()) {
    record.Data.clear();
    Take(field, 2);
    record.RunCount = ReadU16BE(field);
    Take(&record.RunValue, 1);
  } else {
    record.Data.resize(record.Length);
    Take(record.Data.data(), record.Length);
    record.RunCount = 0;
    record.RunValue = 0;
  }
  return true;
}

void PatchReader::Take(uint8_t* destination, uint32_t n) {
  while (n > 0) {
    if (begin_ == end_) Refill();
    const uint32_t part = std::min(n, end_ - begin_);
    std::memcpy(destination, buffer_.data() + begin_, part);
    begin_ += part;
    position_ += part;
    destination += part;
    n -= part;
  }
}

__attribute__((noinline)) void PatchReader::Refill() {
  if (!positioned_) {
    file_.SeekTo(static_cast<uint32_t>(position_));
    positioned_ = true;
  }
  const uint64_t room = kLargestPosition - std::min(kLargestPosition, position_);
  const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(buffer_.size(), room));
  begin_ = 0;
  end_ = want == 0 ? 0 : file_.ReadCounted(buffer_.data(), want);
  if (end_ == 0) RaiseFileIoError(kIoEndOfFile, TESSELK_CALLER_POSITION());
}
