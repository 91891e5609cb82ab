#include "patch/write_plan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Sorts rows by their records' offsets, then by row, or, without a table,
// by row alone: one sort for both orders, so that the program carries its
// code once.
void SortRows(std::vector<uint32_t>::iterator first, std::vector<uint32_t>::iterator last,
              const RecordTable* byOffset) {
  std::sort(first, last, [byOffset](uint32_t a, uint32_t b) {
    if (byOffset != nullptr) {
      const uint32_t beginA = byOffset->Record(a).Offset;
      const uint32_t beginB = byOffset->Record(b).Offset;
      if (beginA != beginB) return beginA < beginB;
    }
    return a < b;
  });
}

}  // namespace

WritePlan::Extent WritePlan::ExtentOf(uint32_t row) const {
  const PatchRecord& record = table_.Record(row);
  return {static_cast<uint32_t>(record.Offset + placement_.Shift),
          static_cast<uint32_t>(record.End() + placement_.Shift)};
}

WritePlan::WritePlan(const RecordTable& table, uint64_t oldSize, const WindowLimits& limits,
                     const Placement& placement)
    : table_(table), oldSize_(oldSize), grownSize_(oldSize), placement_(placement) {
  std::vector<uint32_t> order;
  for (size_t row = 0; row < table.RowCount(); ++row) {
    const PatchRecord& record = table.Record(row);
    if (table.Action(row) != RecordAction::Execute || record.ByteCount() == 0) continue;
    if (static_cast<int64_t>(record.Offset) + placement.Shift < 0) {
      fits_ = false;
      continue;
    }
    order.push_back(static_cast<uint32_t>(row));
    grownSize_ = std::max<uint64_t>(grownSize_, record.End() + placement.Shift);
  }
  // A payload that a tool made is in order already.
  const auto byBegin = [&](uint32_t a, uint32_t b) {
    const uint32_t beginA = table.Record(a).Offset;
    const uint32_t beginB = table.Record(b).Offset;
    return beginA < beginB || (beginA == beginB && a < b);
  };
  if (!std::is_sorted(order.begin(), order.end(), byBegin)) {
    SortRows(order.begin(), order.end(), &table);
  }
  pieces_.reserve(order.size());
  // A record alone is never cut; longer windows than the limit come only
  // from overlapping records.
  const uint32_t maxWindow = std::max<uint32_t>(limits.MaxWindow, 0xFFFF);

  // Records that reach past the cut of a window too long, for the next one.
  std::vector<uint32_t> carried;
  size_t next = 0;
  uint32_t cut = 0;
  while (next < order.size() || !carried.empty()) {
    const uint32_t first = static_cast<uint32_t>(pieces_.size());
    uint32_t begin;
    uint32_t end;
    if (carried.empty()) {
      const Extent extent = ExtentOf(order[next]);
      begin = extent.Begin;
      end = extent.End;
      pieces_.push_back(order[next++]);
    } else {
      begin = UINT32_MAX;
      end = cut;
      for (uint32_t row : carried) {
        const Extent extent = ExtentOf(row);
        begin = std::min(begin, std::max(extent.Begin, cut));
        end = std::max(end, extent.End);
      }
      pieces_.insert(pieces_.end(), carried.begin(), carried.end());
      carried.clear();
    }
    for (; next < order.size(); ++next) {
      const Extent extent = ExtentOf(order[next]);
      // An overlapping record always joins: windows are written one after
      // the other, so no byte may lie in two of them.
      const bool overlaps = extent.Begin < end;
      const uint32_t newEnd = std::max(end, extent.End);
      const bool joins = extent.Begin - end <= limits.MaxGap && newEnd - begin <= limits.MaxWindow;
      if (!overlaps && !joins) break;
      end = newEnd;
      pieces_.push_back(order[next]);
    }
    if (end - begin > maxWindow) {
      // Only overlapping records make a window this long: it ends at the
      // cut, and what reaches past it starts the next window.
      cut = begin + maxWindow;
      end = cut;
      size_t kept = first;
      for (size_t i = first; i < pieces_.size(); ++i) {
        const Extent extent = ExtentOf(pieces_[i]);
        if (extent.End > cut) carried.push_back(pieces_[i]);
        if (extent.Begin < cut) pieces_[kept++] = pieces_[i];
      }
      pieces_.resize(kept);
    }
    const auto count = static_cast<uint32_t>(pieces_.size() - first);
    // The pieces are in the order of their first bytes here.
    bool overlap = false;
    uint32_t covered = begin;
    uint32_t gapsBegin = end;
    uint32_t gapsEnd = begin;
    for (size_t i = first; i < pieces_.size(); ++i) {
      const Extent extent = ExtentOf(pieces_[i]);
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
    gapsEnd = static_cast<uint32_t>(std::min<uint64_t>(gapsEnd, oldSize));
    // Where records overlap, the later in stream order stays.
    if (overlap) SortRows(pieces_.begin() + first, pieces_.end(), nullptr);
    windows_.push_back(PlannedWindow{begin, end, first, count, gapsBegin, gapsEnd});
  }
}

void WritePlan::Overlay(const PlannedWindow& window, uint64_t at, uint8_t* buffer,
                        size_t size) const {
  const uint64_t low = std::max<uint64_t>(window.Begin, at);
  const uint64_t high = std::min<uint64_t>(window.End, at + size);
  if (low >= high) return;
  for (uint32_t i = window.First; i < window.First + window.Count; ++i) {
    const PatchRecord& record = table_.Record(pieces_[i]);
    const Extent extent = ExtentOf(pieces_[i]);
    const uint64_t from = std::max<uint64_t>(extent.Begin, low);
    const uint64_t to = std::min<uint64_t>(extent.End, high);
    if (from >= to) continue;
    uint8_t* const target = buffer + (from - at);
    const auto length = static_cast<size_t>(to - from);
    if (record.IsRun()) {
      std::memset(target, record.RunValue, length);
    } else {
      std::memcpy(target, record.Data + (from - extent.Begin), length);
    }
  }
}

const PatchRecord* WritePlan::SoleRecord(const PlannedWindow& window) const {
  if (window.Count != 1) return nullptr;
  const Extent extent = ExtentOf(pieces_[window.First]);
  if (extent.Begin != window.Begin || extent.End != window.End) return nullptr;
  return &table_.Record(pieces_[window.First]);
}

void WritePlan::SortExtents(std::vector<Extent>& extents) {
  // Mostly in order already: the pieces are, unless records overlap.
  for (size_t i = 1; i < extents.size(); ++i) {
    const Extent moving = extents[i];
    size_t j = i;
    for (; j > 0 && extents[j - 1].Begin > moving.Begin; --j) extents[j] = extents[j - 1];
    extents[j] = moving;
  }
}
