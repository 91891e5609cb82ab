#include "patch/write_plan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// Rows by their records' offsets, then by row, or, without a table, by row
// alone: one order for both sorts, so that the program carries its code once.
uint64_t SortKey(uint32_t row, const RecordTable* byOffset) {
  return (byOffset != nullptr ? uint64_t{byOffset->Record(row).Offset} << 32 : 0) | row;
}

void SiftDown(uint32_t* rows, size_t root, size_t end, const RecordTable* byOffset) {
  for (;;) {
    size_t child = 2 * root + 1;
    if (child >= end) return;
    if (child + 1 < end && SortKey(rows[child], byOffset) < SortKey(rows[child + 1], byOffset)) {
      ++child;
    }
    if (SortKey(rows[root], byOffset) >= SortKey(rows[child], byOffset)) return;
    std::swap(rows[root], rows[child]);
    root = child;
  }
}

// A heap sort: in little code, and never slower than n log n, in whatever
// order a payload brings its records. One already in order (as tools make
// them) is left as it is.
void SortRows(uint32_t* rows, size_t count, const RecordTable* byOffset) {
  size_t sorted = 1;
  while (sorted < count && SortKey(rows[sorted - 1], byOffset) < SortKey(rows[sorted], byOffset)) {
    ++sorted;
  }
  if (sorted >= count) return;
  for (size_t i = count / 2; i-- > 0;) SiftDown(rows, i, count, byOffset);
  for (size_t end = count; --end > 0;) {
    std::swap(rows[0], rows[end]);
    SiftDown(rows, 0, end, byOffset);
  }
}

}  // namespace

void WritePlan::Materialize() {
  if (!identity_) return;
  identity_ = false;
  pieces_.reserve(count_);
  for (uint32_t i = 0; i < count_; ++i) pieces_.push_back(i);
}

void WritePlan::PushListed(uint32_t row) {
  Materialize();
  pieces_.push_back(row);
  ++count_;
}

WritePlan::WritePlan(const RecordTable& table, uint64_t oldSize, const WindowLimits& limits,
                     const Placement& placement)
    : table_(table), oldSize_(oldSize), grownSize_(oldSize), placement_(placement) {
  const auto taken = [&](size_t row) {
    const PatchRecord record = table.Record(row);
    return table.Action(row) == RecordAction::Execute && record.ByteCount() != 0 &&
           static_cast<int64_t>(record.Offset) + placement.Shift >= 0;
  };
  // A payload that a tool made is in order already: rows are taken in
  // stream order, so they are in order while no offset falls. When every
  // row is taken and in order, the order is the rows' own and nothing
  // needs storing.
  bool sorted = true;
  bool all = true;
  uint32_t lastBegin = 0;
  for (size_t row = 0; row < table.RowCount(); ++row) {
    const PatchRecord record = table.Record(row);
    if (!taken(row)) {
      all = false;
      if (table.Action(row) == RecordAction::Execute && record.ByteCount() != 0) fits_ = false;
      continue;
    }
    sorted = sorted && record.Offset >= lastBegin;
    lastBegin = record.Offset;
    grownSize_ = std::max<uint64_t>(grownSize_, record.End() + placement.Shift);
  }
  List<uint32_t> order;
  const bool ordered = all && sorted;
  if (!ordered) {
    for (size_t row = 0; row < table.RowCount(); ++row) {
      if (taken(row)) order.push_back(static_cast<uint32_t>(row));
    }
  }
  if (!sorted) SortRows(order.data(), order.size(), &table);
  const size_t rows = ordered ? table.RowCount() : order.size();
  const auto rowAt = [&](size_t i) { return ordered ? static_cast<uint32_t>(i) : order[i]; };
  // A record alone is never cut; longer windows than the limit come only
  // from overlapping records.
  const uint32_t maxWindow = std::max<uint32_t>(limits.MaxWindow, 0xFFFF);

  // Records that reach past the cut of a window too long, for the next one.
  List<uint32_t> carried;
  size_t next = 0;
  uint32_t cut = 0;
  while (next < rows || !carried.empty()) {
    const uint32_t first = count_;
    const bool fresh = carried.empty();
    uint32_t begin;
    uint32_t end;
    if (fresh) {
      const Extent extent = ExtentOf(rowAt(next));
      begin = extent.Begin;
      end = extent.End;
      PushPiece(rowAt(next++));
    } else {
      begin = UINT32_MAX;
      end = cut;
      for (uint32_t row : carried) {
        const Extent extent = ExtentOf(row);
        begin = std::min(begin, std::max(extent.Begin, cut));
        end = std::max(end, extent.End);
        PushPiece(row);
      }
      carried.clear();
    }
    // What the pieces leave uncovered and whether they overlap, followed as
    // they join: the bytes before each piece are covered up to end.
    uint32_t gapFrom = UINT32_MAX;
    uint32_t gapTo = begin;
    bool overlap = false;
    for (; next < rows; ++next) {
      const Extent extent = ExtentOf(rowAt(next));
      // An overlapping record always joins: windows are written one after
      // the other, so no byte may lie in two of them.
      const bool overlaps = extent.Begin < end;
      const uint32_t newEnd = std::max(end, extent.End);
      const bool joins = extent.Begin - end <= limits.MaxGap && newEnd - begin <= limits.MaxWindow;
      if (!overlaps && !joins) break;
      if (extent.Begin > end) {
        gapFrom = std::min(gapFrom, end);
        gapTo = extent.Begin;
      }
      overlap = overlap || overlaps;
      end = newEnd;
      PushPiece(rowAt(next));
    }
    const bool cutShort = end - begin > maxWindow;
    if (cutShort) {
      // Only overlapping records make a window this long: it ends at the
      // cut, and what reaches past it starts the next window.
      Materialize();
      cut = begin + maxWindow;
      end = cut;
      size_t kept = first;
      for (size_t i = first; i < pieces_.size(); ++i) {
        const Extent extent = ExtentOf(pieces_[i]);
        if (extent.End > cut) carried.push_back(pieces_[i]);
        if (extent.Begin < cut) pieces_[kept++] = pieces_[i];
      }
      pieces_.resize(kept);
      count_ = static_cast<uint32_t>(kept);
    }
    const uint32_t count = count_ - first;
    uint32_t gapsBegin = std::min(gapFrom, end);
    uint32_t gapsEnd = gapTo;
    if (!fresh || cutShort) {
      // Pieces carried over or cut off: worked out again over what stays,
      // which is in the order of the pieces' first bytes here.
      overlap = false;
      uint32_t covered = begin;
      gapsBegin = end;
      gapsEnd = begin;
      for (uint32_t i = first; i < count_; ++i) {
        const Extent extent = ExtentOf(PieceRow(i));
        const uint32_t from = std::max(extent.Begin, begin);
        if (from > covered) {
          gapsBegin = std::min(gapsBegin, covered);
          gapsEnd = from;
        }
        overlap = overlap || from < covered;
        covered = std::max(covered, std::min(extent.End, end));
      }
      if (covered < end) {
        gapsBegin = std::min(gapsBegin, covered);
        gapsEnd = end;
      }
    }
    gapsEnd = static_cast<uint32_t>(std::min<uint64_t>(gapsEnd, oldSize));
    // Where records overlap, the later in stream order stays.
    if (overlap) {
      Materialize();
      SortRows(pieces_.data() + first, count, nullptr);
    }
    windows_.push_back(PlannedWindow{begin, end, first, count, gapsBegin, gapsEnd, overlap});
  }
}

void WritePlan::Overlay(const PlannedWindow& window, uint64_t at, uint8_t* buffer,
                        size_t size) const {
  const uint64_t low = std::max<uint64_t>(window.Begin, at);
  const uint64_t high = std::min<uint64_t>(window.End, at + size);
  if (low >= high) return;
  for (uint32_t i = window.First; i < window.First + window.Count; ++i) {
    const uint32_t row = PieceRow(i);
    // The row is unpacked once for its place and its bytes.
    const PatchRecord record = table_.Record(row);
    const Extent extent = ExtentOf(record);
    const uint64_t from = std::max<uint64_t>(extent.Begin, low);
    const uint64_t to = std::min<uint64_t>(extent.End, high);
    if (from >= to) continue;
    uint8_t* const target = buffer + (from - at);
    const auto length = static_cast<size_t>(to - from);
    // Many patches change single bytes: no call for those.
    if (record.IsRun()) {
      if (length == 1) {
        *target = record.RunValue;
      } else {
        std::memset(target, record.RunValue, length);
      }
    } else {
      const uint8_t* const source = record.Data + (from - extent.Begin);
      if (length == 1) {
        *target = *source;
      } else {
        std::memcpy(target, source, length);
      }
    }
  }
}

bool WritePlan::SoleRecord(const PlannedWindow& window, PatchRecord& record) const {
  if (window.Count != 1) return false;
  const Extent extent = ExtentOf(PieceRow(window.First));
  if (extent.Begin != window.Begin || extent.End != window.End) return false;
  record = table_.Record(PieceRow(window.First));
  return true;
}

void WritePlan::SortExtents(List<Extent>& extents) {
  // Mostly in order already: the pieces are, unless records overlap.
  for (size_t i = 1; i < extents.size(); ++i) {
    const Extent moving = extents[i];
    size_t j = i;
    for (; j > 0 && extents[j - 1].Begin > moving.Begin; --j) extents[j] = extents[j - 1];
    extents[j] = moving;
  }
}
