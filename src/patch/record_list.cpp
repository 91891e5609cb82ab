#include "patch/record_list.h"

#include <string>
#include <utility>

#include "base/text.h"
#include "base/texts.h"
#include "host/host.h"

void AppendRecordRow(RecordTable& table, const PatchRecord& record) {
  const size_t row = table.RowCount();
  table.SetRowCount(row + 1);
  table.SetCell(kNumberColumn, row, DecimalText(static_cast<int32_t>(row + 1)));
  table.SetCell(kStartColumn, row, HexText(record.Offset));
  const uint32_t count = record.ByteCount();
  table.SetCell(kEndColumn, row, count == 0 ? std::string() : HexText(record.Offset + count - 1));
  table.SetCell(kActionColumn, row, std::string(kExecuteAction));
}

void ListRecordRows(PatchReader& reader, RecordTable& table) {
  PatchRecord record;
  while (reader.Next(record)) AppendRecordRow(table, record);
}

std::vector<PatchRecord> ListRecords(PatchReader& reader, RecordTable& table) {
  std::vector<PatchRecord> records;
  PatchRecord record;
  while (reader.Next(record)) {
    AppendRecordRow(table, record);
    records.push_back(std::move(record));
  }
  return records;
}
