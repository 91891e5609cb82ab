#include "patch/record_stream.h"

#include "patch/big_endian.h"

RecordStep RecordStream::Next(PatchRecord& record) {
  if (ended_ != RecordStep::Record) return ended_;
  const size_t left = size_ - position_;
  const uint8_t* at = bytes_ + position_;
  if (left < 3) return ended_ = RecordStep::Cut;
  const uint32_t offset = ReadU24BE(at);
  if (offset == kTerminatorOffset) {
    position_ += 3;
    return ended_ = RecordStep::Terminator;
  }
  if (left < 5) return ended_ = RecordStep::Cut;
  const uint16_t length = ReadU16BE(at + 3);
  const size_t whole = length == 0 ? 8 : 5 + size_t{length};
  if (left < whole) return ended_ = RecordStep::Cut;
  record.Offset = offset;
  record.Length = length;
  if (length == 0) {
    record.Data = nullptr;
    record.RunCount = ReadU16BE(at + 5);
    record.RunValue = at[7];
  } else {
    record.Data = at + 5;
    record.RunCount = 0;
    record.RunValue = 0;
  }
  position_ += whole;
  return RecordStep::Record;
}
