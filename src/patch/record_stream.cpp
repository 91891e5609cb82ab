/*
 * Steps through the records by measuring first, so that a record is built only once all its bytes
 * are known to be there.
 */
#include "patch/record_stream.h"

RecordStep RecordStream::Next(PatchRecord& record) {
  if (ended_ != RecordStep::Record) return ended_;
  const size_t position = position_;
  size_t whole = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
  const RecordStep step = Measure(position, whole, offset, length);
  if (step != RecordStep::Record) {
    if (step == RecordStep::Terminator) position_ = position + 3;
    return ended_ = step;
  }
  position_ = position + whole;
  record = RecordAt(position, offset, length);
  return RecordStep::Record;
}

size_t RecordStream::SkipToEnd() {
  // Stays zero when the stream has already ended, since ForEach then returns at once.
  size_t count = 0;
  ForEach([&count](const PatchRecord&) { ++count; });
  return count;
}
