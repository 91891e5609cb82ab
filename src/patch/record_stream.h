// The one reader of a payload's records: it walks bytes held in memory, from
// the first record to the terminator "EOF", and never raises, so that what
// reads the executable before the window shows can use it as the operations
// do.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_order.h"
#include "patch/patch_record.h"

enum class RecordStep {
  Record,      // a whole record was handed out
  Terminator,  // "EOF" was read; nothing follows
  Cut,         // the bytes end before the terminator
};

class RecordStream {
 public:
  // Reads bytes[0, size), which start with the first record.
  RecordStream(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

  // Fills record with the next record; its data is a view into the bytes.
  // After Terminator or Cut every further call gives the same.
  RecordStep Next(PatchRecord& record);
  // Walks on to the terminator or the cut without handing records out, as
  // calling Next until it gives no record would; returns how many it passed.
  size_t SkipToEnd();
  // Hands every record that follows to take, as calling Next until it gives
  // no record would, in one loop; returns how the stream ended.
  template <class Take>
  RecordStep ForEach(Take&& take);

  // Bytes handed out so far: after Terminator, the position of the byte
  // after "EOF"; after Cut, where the record that is cut short begins.
  size_t Position() const { return position_; }

 private:
  // What stands at position: a record of whole bytes, the terminator, or
  // the cut; for a record, also its offset and length.
  RecordStep Measure(size_t position, size_t& whole, uint32_t& offset, uint32_t& length) const;
  // The record that Measure found at position.
  PatchRecord RecordAt(size_t position, uint32_t offset, uint32_t length) const;

  const uint8_t* bytes_;
  size_t size_;
  size_t position_ = 0;
  RecordStep ended_ = RecordStep::Record;
};

inline RecordStep RecordStream::Measure(size_t position, size_t& whole, uint32_t& offset,
                                        uint32_t& length) const {
  const size_t left = size_ - position;
  const uint8_t* const at = bytes_ + position;
  if (left < 5) {
    if (left >= 3 && ReadU24BE(at) == kTerminatorOffset) return RecordStep::Terminator;
    return RecordStep::Cut;
  }
  // The offset and the length's first byte in one load of four bytes.
  const uint32_t head = ReadU32BE(at);
  offset = head >> 8;
  if (offset == kTerminatorOffset) return RecordStep::Terminator;
  length = (head & 0xFF) << 8 | at[4];
  whole = length == 0 ? 8 : 5 + size_t{length};
  return left < whole ? RecordStep::Cut : RecordStep::Record;
}

inline PatchRecord RecordStream::RecordAt(size_t position, uint32_t offset, uint32_t length) const {
  const uint8_t* const at = bytes_ + position;
  PatchRecord record;
  record.Offset = offset;
  record.Length = static_cast<uint16_t>(length);
  if (length == 0) {
    record.RunCount = ReadU16BE(at + 5);
    record.RunValue = at[7];
  } else {
    record.Data = at + 5;
  }
  return record;
}

template <class Take>
RecordStep RecordStream::ForEach(Take&& take) {
  if (ended_ != RecordStep::Record) return ended_;
  // Kept in locals: a store that take makes may alias this stream's fields.
  size_t position = position_;
  size_t whole = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
  RecordStep step;
  while ((step = Measure(position, whole, offset, length)) == RecordStep::Record) {
    take(RecordAt(position, offset, length));
    position += whole;
  }
  if (step == RecordStep::Terminator) position += 3;
  position_ = position;
  return ended_ = step;
}
