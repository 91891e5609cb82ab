#include "mkpatch/applying/program_apply.h"

#include <algorithm>
#include <cstring>

#include "patch/record_table.h"
#include "patch/write_plan.h"

namespace mkpatch {
namespace {

constexpr size_t kBlock = size_t{1} << 20;

RecordTable TableOf(const std::vector<PatchRecord>& records) {
  RecordTable table;
  table.Reserve(records.size());
  for (const PatchRecord& r : records) table.Append(r);
  return table;
}

// Hands the file the plan leaves to take, block by block from its start, for
// as long as take returns true: the original's bytes, zeros past its end,
// and every window that reaches into the block laid over them.
template <class Take>
void ForEachResultBlock(std::string_view original, const WritePlan& plan, Take take) {
  std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(kBlock, plan.NewSize())));
  const std::vector<PlannedWindow>& windows = plan.Windows();
  size_t first = 0;
  for (uint64_t at = 0; at < plan.NewSize(); at += kBlock) {
    const auto size = static_cast<size_t>(std::min<uint64_t>(kBlock, plan.NewSize() - at));
    const size_t old = at < original.size()
                           ? std::min<size_t>(size, static_cast<size_t>(original.size() - at))
                           : 0;
    if (old != 0) std::memcpy(block.data(), original.data() + at, old);
    std::memset(block.data() + old, 0, size - old);
    while (first < windows.size() && windows[first].End <= at) ++first;
    for (size_t i = first; i < windows.size() && windows[i].Begin < at + size; ++i) {
      plan.Overlay(windows[i], at, block.data(), size);
    }
    if (!take(at, block.data(), size)) return;
  }
}

}  // namespace

std::string ApplyWithProgram(std::string_view original, const std::vector<PatchRecord>& records) {
  const RecordTable table = TableOf(records);
  const WritePlan plan(table, original.size());
  std::string result;
  result.reserve(static_cast<size_t>(plan.NewSize()));
  ForEachResultBlock(original, plan, [&](uint64_t, const uint8_t* bytes, size_t size) {
    result.append(reinterpret_cast<const char*>(bytes), size);
    return true;
  });
  return result;
}

bool MakesExactly(std::string_view original, const RecordTable& table, const Placement& placement,
                  std::string_view result) {
  const WritePlan plan(table, original.size(), kWindowLimits, placement);
  if (!plan.Fits() || plan.NewSize() != result.size()) return false;
  bool same = true;
  ForEachResultBlock(original, plan, [&](uint64_t at, const uint8_t* bytes, size_t size) {
    same = std::memcmp(bytes, result.data() + at, size) == 0;
    return same;
  });
  return same;
}

std::string ApplyWithProgram(std::string_view original, const RecordTable& table,
                             const Placement& placement) {
  const WritePlan plan(table, original.size(), kWindowLimits, placement);
  std::string result;
  if (!plan.Fits()) return result;
  result.reserve(static_cast<size_t>(plan.NewSize()));
  ForEachResultBlock(original, plan, [&](uint64_t, const uint8_t* bytes, size_t size) {
    result.append(reinterpret_cast<const char*>(bytes), size);
    return true;
  });
  return result;
}

}  // namespace mkpatch
