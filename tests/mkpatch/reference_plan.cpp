// The planner as it was before it planned in one pass: every span listed
// first, then the windows over the list. Kept only to hold the planner to
// the very records it gave.
#include "reference_plan.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "base/byte_order.h"
#include "mkpatch/authoring/ips_limits.h"

namespace reference_plan {

using mkpatch::IsRecordStart;
using mkpatch::kHighestOffset;
using mkpatch::kHighestReachable;
using mkpatch::kLargestRecord;
using mkpatch::kRecordHeaderSize;
using mkpatch::kRunRecordSize;
using mkpatch::PatchPlan;
using mkpatch::PlannedRecord;
using mkpatch::PositionSpan;
using mkpatch::RecordKind;
using mkpatch::TargetBytes;

namespace {

uint64_t Load64(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Whether any of the word's eight bytes is zero.
bool HasZeroByte(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  return ((word - kOnes) & ~word & (kOnes << 7)) != 0;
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

// Every position the planner looks at lies inside the modified file: the
// required ones do, and a window starts no further back than one of them.
bool IsConstant(const uint8_t* bytes, uint64_t first, uint64_t last) {
  // Each byte equals the one after it.
  return std::memcmp(bytes + first, bytes + first + 1, static_cast<size_t>(last - first)) == 0;
}

// Two required stretches belong to one window when bridging the gap with
// data costs less than a new record, or when one run can cover both.
bool Joins(const uint8_t* bytes, uint64_t previousLast, uint64_t nextFirst) {
  const uint64_t gap = nextFirst - previousLast - 1;
  if (gap < kRecordHeaderSize) return true;
  if (nextFirst - previousLast + 1 > kLargestRecord) return false;
  return IsConstant(bytes, previousLast, nextFirst);
}

// Gathers the spans into windows, handing each to plan once it is known to
// take no more spans: first the spans that join, then a window moved back to
// where a record may start, together with the one before it when it then
// reaches it or one record over both may cost less than two.
template <class Plan>
void ForEachWindow(const uint8_t* bytes, const std::vector<PositionSpan>& spans, Plan plan) {
  bool pending = false;
  Window held{};  // the last window, which the next one may still join
  const auto settle = [&](Window w) {
    const bool moved = w.Low == kTerminatorOffset || w.Low > kHighestOffset;
    if (w.Low == kTerminatorOffset) w.Low -= 1;
    if (w.Low > kHighestOffset) w.Low = kHighestOffset;
    if (pending && (w.Low <= held.High + 1 || (moved && Joins(bytes, held.High, w.Low)))) {
      held.High = w.High;
      held.EndSpan = w.EndSpan;
      return;
    }
    if (pending) plan(held);
    held = w;
    pending = true;
  };
  Window joined{};
  for (size_t i = 0; i < spans.size(); ++i) {
    if (i > 0 && Joins(bytes, joined.High, spans[i].First)) {
      joined.High = spans[i].Last;
      joined.EndSpan = i + 1;
      continue;
    }
    if (i > 0) settle(joined);
    joined = Window{spans[i].First, spans[i].Last, i, i + 1};
  }
  if (!spans.empty()) settle(joined);
  if (pending) plan(held);
}

enum class Step : uint32_t { Skip, Data, Run };

// Cheapest records covering every required position of a window, by
// dynamic programming over its prefixes: cost[k] is the fewest patch bytes
// that write every required position before Low + k. Since the cost never
// falls as k grows, the best run start is the earliest one allowed. Its
// buffers serve one window after another.
class WindowPlanner {
 public:
  explicit WindowPlanner(const uint8_t* bytes) : bytes_(bytes) {}
  void Plan(const Window& window, const std::vector<PositionSpan>& spans,
            std::vector<PlannedRecord>& records);

 private:
  // A possible data record start: its prefix index and cost[index] - index,
  // by which data from it to k costs its key + 5 + k.
  struct Start {
    uint32_t Index;
    int64_t Key;
  };
  // The step that ends a prefix, with the prefix it starts from.
  static constexpr uint32_t kFromBits = 30;
  static constexpr uint32_t kFromMask = (uint32_t{1} << kFromBits) - 1;

  uint32_t ExtendData(uint32_t k, const Window& window, const std::vector<PositionSpan>& spans,
                      size_t& span, uint32_t& runStart, uint64_t& previous, uint32_t& head,
                      uint32_t& tail);

  const uint8_t* bytes_;
  // Rings over the last prefixes, as many as a window needs up to 65,536:
  // no record reaches back further.
  std::vector<uint64_t> cost_;
  std::vector<Start> starts_;    // cheapest first, over the last kLargestRecord prefixes
  std::vector<uint32_t> trace_;  // Step << kFromBits | the prefix it comes from
};

// After prefix k took a data record from the cheapest start, the prefixes
// that follow it through required positions where a record may start, each
// byte unlike the one before, take the same record on: data from that start
// costs at most one byte more, a run of one byte three more, and every start
// pushed meanwhile costs more than it, so that it stays the cheapest until it
// lies kLargestRecord back. Steps them all at once, leaving every buffer as
// stepping one by one would, and returns the last prefix stepped.
uint32_t WindowPlanner::ExtendData(uint32_t k, const Window& window,
                                   const std::vector<PositionSpan>& spans, size_t& span,
                                   uint32_t& runStart, uint64_t& previous, uint32_t& head,
                                   uint32_t& tail) {
  const uint64_t low = window.Low;
  const uint64_t first = low + k;  // the last position of prefix k + 1
  if (first > window.High) return k;
  size_t next = span;
  while (next < window.EndSpan && spans[next].Last < first) ++next;
  if (next == window.EndSpan || spans[next].First > first) return k;
  const uint32_t mask = static_cast<uint32_t>(cost_.size() - 1);
  Start* const starts = starts_.data();
  const Start front = starts[head & mask];
  uint64_t last = std::min({spans[next].Last, window.High, uint64_t{kHighestOffset},
                            low + front.Index + kLargestRecord - 1});
  if (first <= kTerminatorOffset && kTerminatorOffset <= last) last = kTerminatorOffset - 1;
  uint64_t p = first;
  const auto* const at = reinterpret_cast<const char*>(bytes_);
  while (p + 8 <= last + 1 && !HasZeroByte(Load64(at + p) ^ Load64(at + p - 1))) p += 8;
  while (p <= last && bytes_[p] != bytes_[p - 1]) ++p;
  if (p == first) return k;
  const auto end = static_cast<uint32_t>(p - low);  // the last prefix stepped
  const int64_t base = front.Key + kRecordHeaderSize;
  uint64_t* const cost = cost_.data();
  for (uint32_t j = k + 1; j <= end; ++j) cost[j & mask] = static_cast<uint64_t>(base + j);
  std::fill(trace_.begin() + k + 1, trace_.begin() + end + 1,
            static_cast<uint32_t>(Step::Data) << kFromBits | front.Index);
  // Each start pushed there has the key base and takes the place of the one before.
  const int64_t key = base;
  while (head != tail && starts[(tail - 1) & mask].Key >= key) --tail;
  starts[tail++ & mask] = Start{end - 1, key};
  previous = static_cast<uint64_t>(base + end);
  runStart = end - 1;
  span = next;
  return end;
}

void WindowPlanner::Plan(const Window& window, const std::vector<PositionSpan>& spans,
                         std::vector<PlannedRecord>& records) {
  constexpr uint64_t kUnreachable = std::numeric_limits<uint64_t>::max() / 4;
  const uint64_t low = window.Low;
  const uint32_t width = static_cast<uint32_t>(window.High - low + 1);
  // One required position where a record may start (a window is moved off
  // any other): one data byte costs 6, a run 8.
  if (width == 1) {
    records.push_back(PlannedRecord{RecordKind::Data, static_cast<uint32_t>(low), 1, 0});
    return;
  }

  const size_t ring = std::bit_ceil(std::min<size_t>(size_t{width} + 1, kLargestRecord + 1));
  if (cost_.size() < ring) {
    cost_.resize(ring);
    starts_.resize(ring);
  }
  if (trace_.size() < size_t{width} + 1) trace_.resize(size_t{width} + 1);
  uint64_t* const cost = cost_.data();
  Start* const starts = starts_.data();
  uint32_t* const trace = trace_.data();
  const uint32_t mask = static_cast<uint32_t>(cost_.size() - 1);
  const uint8_t* const bytes = bytes_ + low;  // bytes[k - 1] stands at prefix k's last position
  uint32_t head = 0;
  uint32_t tail = 0;

  cost[0] = 0;
  uint64_t previous = 0;  // cost[k - 1]
  size_t span = window.FirstSpan;
  uint32_t runStart = 0;
  for (uint32_t k = 1; k <= width; ++k) {
    const uint64_t position = low + k - 1;
    while (head != tail && k - starts[head & mask].Index > kLargestRecord) ++head;
    if (IsRecordStart(position) && previous < kUnreachable) {
      const int64_t key = static_cast<int64_t>(previous) - (k - 1);
      while (head != tail && starts[(tail - 1) & mask].Key >= key) --tail;
      starts[tail++ & mask] = Start{k - 1, key};
    }
    if (k > 1 && bytes[k - 1] != bytes[k - 2]) runStart = k - 1;
    while (span < window.EndSpan && spans[span].Last < position) ++span;
    const bool required = span < window.EndSpan && spans[span].First <= position;

    uint64_t best = required ? kUnreachable : previous;
    uint32_t chosen = static_cast<uint32_t>(Step::Skip) << kFromBits | (k - 1);
    if (head != tail) {
      const Start& front = starts[head & mask];
      const auto c = static_cast<uint64_t>(front.Key + kRecordHeaderSize + k);
      if (c < best) best = c, chosen = static_cast<uint32_t>(Step::Data) << kFromBits | front.Index;
    }
    uint32_t s = std::max(runStart, k > kLargestRecord ? k - kLargestRecord : 0u);
    if (low + s == kTerminatorOffset) ++s;
    if (s < k && IsRecordStart(low + s)) {
      const uint64_t c = cost[s & mask] + kRunRecordSize;
      if (c < best) best = c, chosen = static_cast<uint32_t>(Step::Run) << kFromBits | s;
    }
    cost[k & mask] = best;
    previous = best;
    trace[k] = chosen;
    if (chosen >> kFromBits == static_cast<uint32_t>(Step::Data)) {
      k = ExtendData(k, window, spans, span, runStart, previous, head, tail);
    }
  }
  if (previous >= kUnreachable) throw std::logic_error("window without a cover");

  const size_t firstNew = records.size();
  for (uint32_t k = width; k > 0;) {
    const auto step = static_cast<Step>(trace[k] >> kFromBits);
    const uint32_t from = trace[k] & kFromMask;
    if (step != Step::Skip) {
      PlannedRecord r;
      r.Kind = step == Step::Data ? RecordKind::Data : RecordKind::Run;
      r.Offset = static_cast<uint32_t>(low + from);
      r.Size = k - from;
      r.RunValue = r.Kind == RecordKind::Run ? bytes_[r.Offset] : 0;
      records.push_back(r);
    }
    k = from;
  }
  std::reverse(records.begin() + static_cast<std::ptrdiff_t>(firstNew), records.end());
}

}  // namespace

std::vector<PositionSpan> ReferenceSpans(const TargetBytes& target) {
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
    while (i + 8 <= common &&
           !HasZeroByte(Load64(original.data() + i) ^ Load64(modified.data() + i))) {
      i += 8;
    }
    while (i < common && original[i] != modified[i]) ++i;
    AddSpan(spans, first, i - 1);
  }
  const uint64_t end = modified.size();
  while (i < end) {
    while (i + 8 <= end && Load64(modified.data() + i) == 0) i += 8;
    while (i < end && modified[i] == 0) ++i;
    if (i == end) break;
    const uint64_t first = i;
    while (i + 8 <= end && !HasZeroByte(Load64(modified.data() + i))) i += 8;
    while (i < end && modified[i] != 0) ++i;
    AddSpan(spans, first, i - 1);
  }
  if (end > original.size() && (spans.empty() || spans.back().Last != end - 1)) {
    AddSpan(spans, end - 1, end - 1);
  }
  return spans;
}

PatchPlan ReferencePlan(const TargetBytes& target) {
  PatchPlan plan;
  const std::vector<PositionSpan> spans = ReferenceSpans(target);
  for (const PositionSpan& s : spans) {
    if (s.Last > kHighestReachable) {
      plan.Unreachable = std::max(s.First, kHighestReachable + 1);
      return plan;
    }
  }
  const auto* const bytes = reinterpret_cast<const uint8_t*>(target.Modified().data());
  WindowPlanner planner(bytes);
  // Most windows give one record each.
  plan.Records.reserve(spans.size());
  ForEachWindow(bytes, spans, [&](const Window& w) { planner.Plan(w, spans, plan.Records); });
  return plan;
}

namespace {

char* PutU16BE(char* out, uint32_t value) {
  WriteU16BE(out, static_cast<uint16_t>(value));
  return out + 2;
}

char* PutU24BE(char* out, uint32_t value) {
  WriteU24BE(out, value);
  return out + 3;
}

}  // namespace

std::string ReferenceIps(const std::vector<PlannedRecord>& records, const TargetBytes& target) {
  // Sized once and filled in place.
  std::string out(static_cast<size_t>(mkpatch::PatchSize(records)), '\0');
  char* at = out.data();
  std::memcpy(at, "PATCH", 5);
  at += 5;
  const std::string_view modified = target.Modified();
  for (const PlannedRecord& r : records) {
    if (!IsRecordStart(r.Offset) || r.Size == 0 || r.Size > kLargestRecord) {
      throw std::logic_error("record cannot be written");
    }
    at = PutU24BE(at, r.Offset);
    if (r.Kind == RecordKind::Data) {
      at = PutU16BE(at, r.Size);
      // The modified file's bytes in one piece, then any that lie past its end.
      const uint64_t end = uint64_t{r.Offset} + r.Size;
      const uint64_t inside = std::min<uint64_t>(end, modified.size());
      if (inside > r.Offset) {
        const auto length = static_cast<size_t>(inside - r.Offset);
        std::memcpy(at, modified.data() + r.Offset, length);
        at += length;
      }
      for (uint64_t p = std::max<uint64_t>(r.Offset, inside); p < end; ++p) {
        *at++ = static_cast<char>(target.At(p));
      }
    } else {
      at = PutU16BE(at, 0);
      at = PutU16BE(at, r.Size);
      *at++ = static_cast<char>(r.RunValue);
    }
  }
  std::memcpy(at, "EOF", 3);
  return out;
}

}  // namespace reference_plan
