#include "mkpatch/patch_plan.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "mkpatch/ips_limits.h"

namespace mkpatch {
namespace {

uint64_t Load64(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

void AddSpan(std::vector<PositionSpan>& spans, uint64_t first, uint64_t last) {
  if (!spans.empty() && spans.back().Last + 1 == first) {
    spans.back().Last = last;
  } else {
    spans.push_back({first, last});
  }
}

// A stretch of positions planned on its own: no record of an optimal patch
// needs to cross from one window into the next.
struct Window {
  uint64_t Low;   // first position a record may cover
  uint64_t High;  // last required position
  size_t FirstSpan;
  size_t EndSpan;
};

bool IsConstant(const TargetBytes& target, uint64_t first, uint64_t last) {
  const uint8_t value = target.At(first);
  for (uint64_t p = first + 1; p <= last; ++p) {
    if (target.At(p) != value) return false;
  }
  return true;
}

// Two required stretches belong to one window when bridging the gap with
// data costs less than a new record, or when one run can cover both.
bool Joins(const TargetBytes& target, uint64_t previousLast, uint64_t nextFirst) {
  const uint64_t gap = nextFirst - previousLast - 1;
  if (gap < kRecordHeaderSize) return true;
  if (nextFirst - previousLast + 1 > kLargestRecord) return false;
  return IsConstant(target, previousLast, nextFirst);
}

std::vector<Window> MakeWindows(const TargetBytes& target, const std::vector<PositionSpan>& spans) {
  std::vector<Window> joined;
  for (size_t i = 0; i < spans.size(); ++i) {
    if (!joined.empty() && Joins(target, joined.back().High, spans[i].First)) {
      joined.back().High = spans[i].Last;
      joined.back().EndSpan = i + 1;
    } else {
      joined.push_back({spans[i].First, spans[i].Last, i, i + 1});
    }
  }
  // A window that starts where no record may start begins where the nearest
  // record can; that brings it closer to the window before it, and one record
  // over both may then cost less than two.
  std::vector<Window> windows;
  for (Window w : joined) {
    const bool moved = w.Low == kTerminatorOffset || w.Low > kHighestOffset;
    if (w.Low == kTerminatorOffset) w.Low -= 1;
    if (w.Low > kHighestOffset) w.Low = kHighestOffset;
    if (!windows.empty() && (w.Low <= windows.back().High + 1 ||
                             (moved && Joins(target, windows.back().High, w.Low)))) {
      windows.back().High = w.High;
      windows.back().EndSpan = w.EndSpan;
    } else {
      windows.push_back(w);
    }
  }
  return windows;
}

enum class Step : uint8_t { Skip, Data, Run };

// Indices of possible data record starts, cheapest first, over the last
// kLargestRecord positions.
class StartQueue {
 public:
  void Clear() { head_ = tail_ = 0; }
  bool Empty() const { return head_ == tail_; }
  uint32_t Front() const { return slots_[head_ & kMask]; }
  uint32_t Back() const { return slots_[(tail_ - 1) & kMask]; }
  void PopFront() { ++head_; }
  void PopBack() { --tail_; }
  void PushBack(uint32_t index) { slots_[tail_++ & kMask] = index; }

 private:
  static constexpr uint64_t kMask = (uint64_t{1} << 17) - 1;
  std::vector<uint32_t> slots_ = std::vector<uint32_t>(kMask + 1);
  uint64_t head_ = 0;
  uint64_t tail_ = 0;
};

// Cheapest records covering every required position of a window, by
// dynamic programming over its prefixes: cost[k] is the fewest patch bytes
// that write every required position before Low + k. Since the cost never
// falls as k grows, the best run start is the earliest one allowed. Its
// buffers serve one window after another.
class WindowPlanner {
 public:
  void Plan(const TargetBytes& target, const Window& window, const std::vector<PositionSpan>& spans,
            std::vector<PlannedRecord>& records);

 private:
  static constexpr uint32_t kRingMask = 0xFFFF;  // the costs of the last 65,536 prefixes
  std::vector<uint64_t> cost_ = std::vector<uint64_t>(kRingMask + 1);
  std::vector<uint32_t> from_;
  std::vector<Step> step_;
  StartQueue starts_;
};

void WindowPlanner::Plan(const TargetBytes& target, const Window& window,
                         const std::vector<PositionSpan>& spans,
                         std::vector<PlannedRecord>& records) {
  constexpr uint64_t kUnreachable = std::numeric_limits<uint64_t>::max() / 4;
  const uint64_t low = window.Low;
  const uint32_t width = static_cast<uint32_t>(window.High - low + 1);

  std::vector<uint64_t>& cost = cost_;
  std::vector<uint32_t>& from = from_;
  std::vector<Step>& step = step_;
  StartQueue& starts = starts_;
  from.resize(std::max<size_t>(from.size(), width + 1));
  step.resize(std::max<size_t>(step.size(), width + 1));
  starts.Clear();
  const auto Cost = [&](uint32_t k) { return cost[k & kRingMask]; };
  // Data from k' to k costs cost[k'] + 5 + (k - k'): the queue orders by cost[k'] - k'.
  const auto Key = [&](uint32_t k) { return static_cast<int64_t>(Cost(k)) - k; };

  cost[0] = 0;
  size_t span = window.FirstSpan;
  uint32_t runStart = 0;
  for (uint32_t k = 1; k <= width; ++k) {
    const uint64_t position = low + k - 1;
    while (!starts.Empty() && k - starts.Front() > kLargestRecord) starts.PopFront();
    if (IsRecordStart(position) && Cost(k - 1) < kUnreachable) {
      while (!starts.Empty() && Key(starts.Back()) >= Key(k - 1)) starts.PopBack();
      starts.PushBack(k - 1);
    }
    if (k > 1 && target.At(position) != target.At(position - 1)) runStart = k - 1;
    while (span < window.EndSpan && spans[span].Last < position) ++span;
    const bool required = span < window.EndSpan && spans[span].First <= position;

    uint64_t best = kUnreachable;
    Step chosen = Step::Skip;
    uint32_t chosenFrom = k - 1;
    if (!required) best = Cost(k - 1);
    if (!starts.Empty()) {
      const uint32_t s = starts.Front();
      const uint64_t c = Cost(s) + kRecordHeaderSize + (k - s);
      if (c < best) best = c, chosen = Step::Data, chosenFrom = s;
    }
    uint32_t s = std::max(runStart, k > kLargestRecord ? k - kLargestRecord : 0u);
    if (low + s == kTerminatorOffset) ++s;
    if (s < k && IsRecordStart(low + s)) {
      const uint64_t c = Cost(s) + kRunRecordSize;
      if (c < best) best = c, chosen = Step::Run, chosenFrom = s;
    }
    cost[k & kRingMask] = best;
    step[k] = chosen;
    from[k] = chosenFrom;
  }
  if (Cost(width) >= kUnreachable) throw std::logic_error("window without a cover");

  const size_t firstNew = records.size();
  for (uint32_t k = width; k > 0; k = from[k]) {
    if (step[k] == Step::Skip) continue;
    PlannedRecord r;
    r.Kind = step[k] == Step::Data ? RecordKind::Data : RecordKind::Run;
    r.Offset = static_cast<uint32_t>(low + from[k]);
    r.Size = k - from[k];
    r.RunValue = r.Kind == RecordKind::Run ? target.At(r.Offset) : 0;
    records.push_back(r);
  }
  std::reverse(records.begin() + static_cast<std::ptrdiff_t>(firstNew), records.end());
}

}  // namespace

std::vector<PositionSpan> RequiredSpans(const TargetBytes& target) {
  const std::string_view original = target.Original();
  const std::string_view modified = target.Modified();
  const uint64_t common = std::min(original.size(), modified.size());
  std::vector<PositionSpan> spans;
  uint64_t i = 0;
  while (i < common) {
    while (i + 8 <= common && Load64(original.data() + i) == Load64(modified.data() + i)) i += 8;
    while (i < common && original[i] == modified[i]) ++i;
    if (i == common) break;
    const uint64_t first = i;
    while (i < common && original[i] != modified[i]) ++i;
    AddSpan(spans, first, i - 1);
  }
  const uint64_t end = modified.size();
  while (i < end) {
    while (i + 8 <= end && Load64(modified.data() + i) == 0) i += 8;
    while (i < end && modified[i] == 0) ++i;
    if (i == end) break;
    const uint64_t first = i;
    while (i < end && modified[i] != 0) ++i;
    AddSpan(spans, first, i - 1);
  }
  if (end > original.size() && (spans.empty() || spans.back().Last != end - 1)) {
    AddSpan(spans, end - 1, end - 1);
  }
  return spans;
}

PatchPlan PlanPatch(const TargetBytes& target) {
  PatchPlan plan;
  const std::vector<PositionSpan> spans = RequiredSpans(target);
  for (const PositionSpan& s : spans) {
    if (s.Last > kHighestReachable) {
      plan.Unreachable = std::max(s.First, kHighestReachable + 1);
      return plan;
    }
  }
  WindowPlanner planner;
  for (const Window& w : MakeWindows(target, spans)) planner.Plan(target, w, spans, plan.Records);
  return plan;
}

uint64_t PatchSize(const std::vector<PlannedRecord>& records) {
  uint64_t size = 5 + 3;
  for (const PlannedRecord& r : records) {
    size += r.Kind == RecordKind::Data ? kRecordHeaderSize + r.Size : kRunRecordSize;
  }
  return size;
}

}  // namespace mkpatch
