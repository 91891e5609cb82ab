#include "patch/record_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/texts.h"

namespace {

// The bytes [Begin, End) of one record that is written.
struct Span {
  uint32_t Begin;
  uint32_t End;
  size_t Record;  // index in stream order
};

// The host puts the old length back when an extension fails, or raises the
// failure to do so.
void ExtendTo(ByteFile& original, uint64_t oldSize, uint64_t size) {
  if (size > oldSize) original.SetFileSize(size);
}

void PutRecord(const PatchRecord& record, uint8_t* at) {
  if (record.IsRun()) {
    std::memset(at, record.RunValue, record.RunCount);
  } else {
    std::memcpy(at, record.Data.data(), record.Length);
  }
}

// Writes the records of spans, sorted by Begin and covering [begin, end),
// with one write; where they overlap, the later in stream order stays. Bytes
// between them come from the original below oldSize and are zero above it,
// as the extension left them.
void WriteWindow(ByteFile& original, const std::vector<PatchRecord>& records, Span* first,
                 Span* last, uint32_t begin, uint32_t end, uint64_t oldSize,
                 std::vector<uint8_t>& window) {
  window.assign(end - begin, 0);
  // Only the stretch from the first gap to the end of the last one is read.
  uint32_t gapsBegin = end;
  uint32_t gapsEnd = begin;
  uint32_t covered = begin;
  bool overlaps = false;
  for (const Span* span = first; span != last; ++span) {
    if (span->Begin > covered) {
      gapsBegin = std::min(gapsBegin, covered);
      gapsEnd = span->Begin;
    }
    overlaps = overlaps || span->Begin < covered;
    covered = std::max(covered, span->End);
  }
  gapsEnd = static_cast<uint32_t>(std::min<uint64_t>(gapsEnd, oldSize));
  if (gapsBegin < gapsEnd) {
    original.SeekTo(gapsBegin);
    original.ReadExact(window.data() + (gapsBegin - begin), gapsEnd - gapsBegin);
  }
  if (overlaps) {
    std::sort(first, last, [](const Span& a, const Span& b) { return a.Record < b.Record; });
  }
  for (const Span* span = first; span != last; ++span) {
    PutRecord(records[span->Record], window.data() + (span->Begin - begin));
  }
  original.SeekTo(begin);
  original.WriteExact(window.data(), end - begin);
}

}  // namespace

void WriteRecords(ByteFile& original, const std::vector<PatchRecord>& records,
                  const RecordTable& table, const WindowLimits& limits) {
  std::vector<Span> spans;
  uint64_t finalSize = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const uint32_t count = records[i].ByteCount();
    if (count == 0 || table.Cell(kActionColumn, i) != kExecuteAction) continue;
    spans.push_back(Span{records[i].Offset, records[i].Offset + count, i});
    finalSize = std::max<uint64_t>(finalSize, spans.back().End);
  }
  const uint64_t oldSize = original.FileSize();
  ExtendTo(original, oldSize, finalSize);

  // A payload that a tool made is in order already.
  const auto byBegin = [](const Span& a, const Span& b) { return a.Begin < b.Begin; };
  if (!std::is_sorted(spans.begin(), spans.end(), byBegin)) {
    std::sort(spans.begin(), spans.end(), byBegin);
  }
  std::vector<uint8_t> window;
  for (size_t first = 0; first < spans.size();) {
    const uint32_t begin = spans[first].Begin;
    uint32_t end = spans[first].End;
    size_t last = first + 1;
    for (; last < spans.size(); ++last) {
      const Span& next = spans[last];
      const uint32_t newEnd = std::max(end, next.End);
      // An overlapping record always joins: windows are written one after
      // the other, so no byte may lie in two of them.
      const bool overlaps = next.Begin < end;
      const bool joins = next.Begin - end <= limits.MaxGap && newEnd - begin <= limits.MaxWindow;
      if (!overlaps && !joins) break;
      end = newEnd;
    }
    if (last - first == 1) {
      // A record alone needs nothing from the original.
      const PatchRecord& record = records[spans[first].Record];
      original.SeekTo(record.Offset);
      if (record.IsRun()) {
        window.assign(record.RunCount, record.RunValue);
        original.WriteExact(window.data(), record.RunCount);
      } else {
        original.WriteExact(record.Data.data(), record.Length);
      }
    } else {
      WriteWindow(original, records, spans.data() + first, spans.data() + last, begin, end, oldSize,
                  window);
    }
    first = last;
  }
}
