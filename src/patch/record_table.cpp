#include "patch/record_table.h"

#include "base/text.h"
#include "base/texts.h"

Text RecordTable::Cell(size_t column, size_t row) const {
  rows_.at(row);  // a row past the end raises "Range check error"
  const RecordAction action = Action(row);
  if (action == RecordAction::None) return {};
  const PatchRecord record = Record(row);
  switch (column) {
    case kNumberColumn:
      return DecimalText(static_cast<int32_t>(row + 1));
    case kStartColumn:
      return HexText(record.Offset);
    case kEndColumn:
      return record.ByteCount() == 0 ? Text() : HexText(record.End() - 1);
    case kActionColumn:
      return action == RecordAction::Execute ? Text(kExecuteAction) : Text("Other");
    default:
      return {};
  }
}
