// The one reader of a payload's records: it walks bytes held in memory, from
// the first record to the terminator "EOF", and never raises, so that what
// reads the executable before the window shows can use it as the operations
// do.
#pragma once

#include <cstddef>
#include <cstdint>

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

  // Bytes handed out so far: after Terminator, the position of the byte
  // after "EOF"; after Cut, where the record that is cut short begins.
  size_t Position() const { return position_; }

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t position_ = 0;
  RecordStep ended_ = RecordStep::Record;
};
