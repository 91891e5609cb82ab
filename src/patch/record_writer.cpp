#include "patch/record_writer.h"

#include <cstdint>
#include <cstring>

void WriteRecords(ByteFile& original, const WritePlan& plan) {
  if (plan.GrownSize() > plan.OldSize()) original.SetFileSize(plan.GrownSize());
  ByteList window;
  for (const PlannedWindow& planned : plan.Windows()) {
    PatchRecord sole;
    if (plan.SoleRecord(planned, sole) && !sole.IsRun()) {
      // A data record alone needs nothing from the original.
      original.SeekTo(planned.Begin);
      original.WriteExact(sole.Data, sole.Length);
      continue;
    }
    // Bytes that no record covers come from the original below its old end
    // and are zero above it, as the extension left them. Only what is not
    // read is cleared.
    const uint32_t size = planned.End - planned.Begin;
    if (window.size() < size) window.resize(size);
    uint8_t* const bytes = window.data();
    const bool reads = planned.ReadBegin < planned.ReadEnd;
    const uint32_t from = reads ? planned.ReadBegin - planned.Begin : size;
    const uint32_t to = reads ? planned.ReadEnd - planned.Begin : size;
    std::memset(bytes, 0, from);
    std::memset(bytes + to, 0, size - to);
    if (reads) {
      original.SeekTo(planned.ReadBegin);
      original.ReadExact(bytes + from, to - from);
    }
    plan.Overlay(planned, planned.Begin, bytes, size);
    original.SeekTo(planned.Begin);
    original.WriteExact(bytes, size);
  }
  if (plan.Cuts()) original.SetFileSize(plan.NewSize());
}

void WriteRecords(ByteFile& original, const RecordTable& table, const WindowLimits& limits) {
  const WritePlan plan(table, original.FileSize(), limits);
  WriteRecords(original, plan);
}
