#include "patch/record_list.h"

#include "base/exception.h"
#include "patch/record_stream.h"

void AppendRecordRow(RecordTable& table, const PatchRecord& record) {
  table.Append(record);
}

__attribute__((noinline)) size_t ListRecordRows(const uint8_t* bytes, size_t size,
                                                RecordTable& table) {
  // Counted first, so that a million rows are stored once, not grown into.
  RecordStream counting(bytes, size);
  PatchRecord record;
  size_t count = 0;
  while (counting.Next(record) == RecordStep::Record) ++count;
  table.Reserve(table.RowCount() + count);

  RecordStream stream(bytes, size);
  for (;;) {
    switch (stream.Next(record)) {
      case RecordStep::Record:
        table.Append(record);
        continue;
      case RecordStep::Terminator:
        return stream.Position();
      case RecordStep::Cut:
        RaiseFileIoError(kIoEndOfFile, TESSELK_CALLER_POSITION());
    }
  }
}

void ListRecordRows(PatchReader& reader, RecordTable& table) {
  PatchRecord record;
  while (reader.Next(record)) table.Append(record);
}
