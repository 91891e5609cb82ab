#include "patch/record_writer.h"

#include <cstdint>
#include <vector>

void WriteRecords(ByteFile& original, const WritePlan& plan) {
  if (plan.GrownSize() > plan.OldSize()) original.SetFileSize(plan.GrownSize());
  std::vector<uint8_t> window;
  for (const PlannedWindow& planned : plan.Windows()) {
    const PatchRecord* const sole = plan.SoleRecord(planned);
    if (sole != nullptr && !sole->IsRun()) {
      // A data record alone needs nothing from the original.
      original.SeekTo(planned.Begin);
      original.WriteExact(sole->Data, sole->Length);
      continue;
    }
    // Bytes that no record covers come from the original below its old end
    // and are zero above it, as the extension left them.
    const uint32_t size = planned.End - planned.Begin;
    window.assign(size, 0);
    if (planned.ReadBegin < planned.ReadEnd) {
      original.SeekTo(planned.ReadBegin);
      original.ReadExact(window.data() + (planned.ReadBegin - planned.Begin),
                         planned.ReadEnd - planned.ReadBegin);
    }
    plan.Overlay(planned, planned.Begin, window.data(), size);
    original.SeekTo(planned.Begin);
    original.WriteExact(window.data(), size);
  }
  if (plan.Cuts()) original.SetFileSize(plan.NewSize());
}

void WriteRecords(ByteFile& original, const RecordTable& table, const WindowLimits& limits) {
  const WritePlan plan(table, original.FileSize(), limits);
  WriteRecords(original, plan);
}
