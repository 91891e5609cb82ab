#include "patch/record_writer.h"

#include <algorithm>
#include <cstdint>

#include "patch/patch_texts.h"

namespace {

// The host puts the old length back when an extension fails, or raises the
// failure to do so.
void ExtendTo(ByteFile& original, uint64_t size) {
  if (size > original.FileSize()) original.SetFileSize(size);
}

}  // namespace

void WriteRecords(ByteFile& original, const std::vector<PatchRecord>& records,
                  const RecordTable& table) {
  std::vector<bool> executes(records.size());
  uint64_t finalSize = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    executes[i] = table.Cell(kActionColumn, i) == kExecuteAction;
    const uint32_t count = records[i].ByteCount();
    if (executes[i] && count > 0) {
      finalSize = std::max(finalSize, uint64_t{records[i].Offset} + count);
    }
  }
  ExtendTo(original, finalSize);

  std::vector<uint8_t> run;
  for (size_t i = 0; i < records.size(); ++i) {
    const PatchRecord& record = records[i];
    if (!executes[i] || record.ByteCount() == 0) continue;
    original.SeekTo(record.Offset);
    if (record.IsRun()) {
      run.assign(record.RunCount, record.RunValue);
      original.WriteExact(run.data(), record.RunCount);
    } else {
      original.WriteExact(record.Data.data(), record.Length);
    }
  }
}
