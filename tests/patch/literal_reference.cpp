/*
 * Reads a patch payload by the slowest direct means, as the yardstick for faster code.
 * LiteralLocatePayload slides a nine-byte window from position 0 and leaves the file just past the
 * header; LiteralApply depends on that position and reads records from there, one after another.
 * Each record becomes a table row before its bytes are written, because the row's action cell
 * decides whether they are.
 */
#include "literal_reference.h"

#include <string>

#include "base/text.h"
#include "host/host.h"
#include "patch/payload_marker.h"

namespace {

uint32_t ReadNumber(ByteFile& file, int size) {
  // Three bytes is the widest field, so size may not exceed 3. The first byte weighs most: 1, 2
  // gives 258.
  uint8_t bytes[3];
  file.ReadExact(bytes, static_cast<uint32_t>(size));
  uint32_t value = 0;
  for (int i = 0; i < size; ++i) value = value * 256 + bytes[i];
  return value;
}

void AppendRow(RecordTable& table, const PatchRecord& record) {
  table.Append(record);
}

}  // namespace

LiteralLocation LiteralLocatePayload(ByteFile& file) {
  uint32_t p = 0;
  std::string match;
  while (match != kPayloadMarkerText) {
    file.SeekTo(p);
    uint8_t window[9];
    file.ReadExact(window, 9);
    match.clear();
    for (uint8_t byte : window) match += DecimalText(byte);
    ++p;
  }
  // p is already one past the matching start: a match at 10 leaves p at 11, and the header is read
  // from 14, the last five bytes of the window.
  file.SeekTo(p + 3);
  char header[5];
  const uint32_t got = file.ReadCounted(header, 5);
  return LiteralLocation{got == 5 && std::string(header, 5) == "PATCH", p};
}

bool LiteralApply(ByteFile& workingCopy, ByteFile& original, RecordTable& table) {
  // Emptied before the header check, so a false return leaves no rows from an earlier run.
  table.SetRowCount(0);
  if (!LiteralLocatePayload(workingCopy).Found) return false;
  for (;;) {
    const uint32_t offset = ReadNumber(workingCopy, 1) * 65536 + ReadNumber(workingCopy, 1) * 256 +
                            ReadNumber(workingCopy, 1);
    if (offset == 0x454F46) return true;
    PatchRecord record;
    record.Offset = offset;
    AppendRow(table, record);
    const size_t row = table.RowCount() - 1;
    original.SeekTo(offset);
    const uint32_t length = ReadNumber(workingCopy, 2);
    if (length > 0) {
      for (uint32_t i = 0; i < length; ++i) {
        // Read even when the row is not to be executed, since the next record starts after these
        // bytes.
        const uint8_t byte = static_cast<uint8_t>(ReadNumber(workingCopy, 1));
        if (table.Cell(kActionColumn, row) == "Execute") original.WriteExact(&byte, 1);
      }
    } else {
      // Length 0 marks a run: a count of 3 and a value of 65 write 65 three times.
      const uint32_t count = ReadNumber(workingCopy, 2);
      const uint8_t value = static_cast<uint8_t>(ReadNumber(workingCopy, 1));
      for (uint32_t i = 0; i < count; ++i) {
        if (table.Cell(kActionColumn, row) == "Execute") original.WriteExact(&value, 1);
      }
    }
  }
}
