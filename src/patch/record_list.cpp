/*
 * Fills the table from payload bytes in two passes: one stream only counts the records, so that
 * room is taken once, and a second one appends them. The reader overload makes a single pass and
 * reserves nothing.
 */
#include "patch/record_list.h"

#include "base/exception.h"
#include "patch/record_stream.h"

void AppendRecordRow(RecordTable& table, const PatchRecord& record) {
  table.Append(record);
}

size_t CountRecordsBeforeEnd(const uint8_t* bytes, size_t size) {
  return RecordStream(bytes, size).SkipToEnd();
}

__attribute__((noinline)) size_t ListRecordRows(const uint8_t* bytes, size_t size,
                                                RecordTable& table, size_t count) {
  // Room taken once, so that a million rows are stored once, not grown into.
  table.Reserve(table.RowCount() + count);
  // count only sizes the reservation above; the stream itself decides where the rows stop, so a
  // wrong count loses no record.
  RecordStream stream(bytes, size);
  if (stream.ForEach([&table](const PatchRecord& record) { table.Append(record); }) ==
      RecordStep::Cut) {
    RaiseFileIoError(kIoEndOfFile, TESSELK_CALLER_POSITION());
  }
  return stream.Position();
}

size_t ListRecordRows(const uint8_t* bytes, size_t size, RecordTable& table) {
  return ListRecordRows(bytes, size, table, CountRecordsBeforeEnd(bytes, size));
}

void ListRecordRows(PatchReader& reader, RecordTable& table) {
  PatchRecord record;
  while (reader.Next(record)) table.Append(record);
}
