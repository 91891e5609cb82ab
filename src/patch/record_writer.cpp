#include "patch/record_writer.h"

#include <algorithm>
#include <cstdint>

#include "app/exception.h"
#include "patch/patch_texts.h"

namespace {

__attribute__((noinline)) void ExtendTo(ByteFile& original, uint64_t size) {
  const uint64_t oldSize = original.FileSize();
  if (size <= oldSize) return;
  if (original.TrySetFileSize(size) != 0) {
    // A failed extension may have left part of the space behind; the failure
    // that counts is the one reported below.
    original.TrySetFileSize(oldSize);
    RaiseFileIoError(kIoDiskFull, TESSELK_CALLER_POSITION());
  }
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
