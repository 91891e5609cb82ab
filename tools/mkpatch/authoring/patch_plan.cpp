#include "mkpatch/authoring/patch_plan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

#include "mkpatch/authoring/ips_limits.h"
#include "mkpatch/shared/same_bytes.h"

namespace mkpatch {
namespace {

// Eight bytes as a number whose lowest byte is the first.
uint64_t Load64(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// A high bit in each byte of the word that is zero, and in no other.
uint64_t ZeroBytes(uint64_t word) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

constexpr uint64_t kHighBits = 0x8080808080808080;

// The place within the word of the first byte that a high bit of mask marks.
uint64_t FirstMarked(uint64_t mask) {
  return static_cast<uint64_t>(std::countr_zero(mask)) / 8;
}

// The bytes that tell which positions must be written: in the stretch both
// files hold, the two files' bytes told apart; past it, the modified file's.
struct Differences {
  const char* A;
  const char* B;
  uint64_t Word(uint64_t i) const { return Load64(A + i) ^ Load64(B + i); }
  bool Byte(uint64_t i) const { return A[i] != B[i]; }
#if defined(__SSE2__)
  // A bit for each of the 16 bytes from i that is marked, the first lowest.
  uint32_t Marks16(uint64_t i) const {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(A + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(B + i));
    return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))) & 0xFFFF;
  }
#endif
};
struct NonZero {
  const char* A;
  uint64_t Word(uint64_t i) const { return Load64(A + i); }
  bool Byte(uint64_t i) const { return A[i] != 0; }
#if defined(__SSE2__)
  uint32_t Marks16(uint64_t i) const {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(A + i));
    return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128()))) &
           0xFFFF;
  }
#endif
};

// The first position of [i, end) that is marked, or end. Sixteen bytes at a
// time where the processor compares them at once, else eight.
template <class Marks>
uint64_t FirstMarkedFrom(const Marks& marks, uint64_t i, uint64_t end) {
#if defined(__SSE2__)
  for (; i + 16 <= end; i += 16) {
    if (const uint32_t m = marks.Marks16(i)) return i + static_cast<uint64_t>(std::countr_zero(m));
    if (i + 80 <= end && (marks.Marks16(i + 16) | marks.Marks16(i + 32) | marks.Marks16(i + 48) |
                          marks.Marks16(i + 64)) == 0) {
      i += 64;
    }
  }
#else
  while (i + 32 <= end &&
         (marks.Word(i) | marks.Word(i + 8) | marks.Word(i + 16) | marks.Word(i + 24)) == 0) {
    i += 32;
  }
#endif
  for (; i + 8 <= end; i += 8) {
    if (const uint64_t w = marks.Word(i)) return i + FirstMarked(~ZeroBytes(w) & kHighBits);
  }
  while (i < end && !marks.Byte(i)) ++i;
  return i;
}

// The first position of [i, end) that is not marked, or end.
template <class Marks>
uint64_t FirstUnmarkedFrom(const Marks& marks, uint64_t i, uint64_t end) {
#if defined(__SSE2__)
  for (; i + 16 <= end; i += 16) {
    if (const uint32_t u = ~marks.Marks16(i) & 0xFFFF) {
      return i + static_cast<uint64_t>(std::countr_zero(u));
    }
  }
#endif
  for (; i + 8 <= end; i += 8) {
    if (const uint64_t zeros = ZeroBytes(marks.Word(i))) return i + FirstMarked(zeros);
  }
  while (i < end && marks.Byte(i)) ++i;
  return i;
}

// The required positions from a given one on, a span at a time as
// RequiredSpans lists them: two that touch are one.
class RequiredSpanReader {
 public:
  RequiredSpanReader(const TargetBytes& target, uint64_t from)
      : modified_(target.Modified().data()),
        differences_{target.Original().data(), target.Modified().data()},
        common_(std::min(target.Original().size(), target.Modified().size())),
        end_(target.Modified().size()),
        at_(from),
        lastByte_(end_ > target.Original().size() && end_ - 1 >= from) {}

  bool Next(PositionSpan& span) {
    if (!held_) {
      if (!NextApart(span)) return false;
      held_ = span;
    }
    PositionSpan next;
    while (NextApart(next)) {
      if (held_->Last + 1 != next.First) {
        span = *held_;
        held_ = next;
        return true;
      }
      held_->Last = next.Last;
    }
    span = *held_;
    held_.reset();
    return true;
  }

 private:
  // The next stretch of required positions that no required one joins on
  // either side within its part of the file.
  bool NextApart(PositionSpan& span) {
    if (at_ < common_) {
      const uint64_t first = FirstMarkedFrom(differences_, at_, common_);
      if (first < common_) {
        at_ = FirstUnmarkedFrom(differences_, first + 1, common_);
        span = {first, at_ - 1};
        lastWritten_ = at_ - 1;
        return true;
      }
      at_ = common_;
    }
    if (at_ < end_) {
      const NonZero growth{modified_};
      const uint64_t first = FirstMarkedFrom(growth, at_, end_);
      if (first < end_) {
        at_ = FirstUnmarkedFrom(growth, first + 1, end_);
        span = {first, at_ - 1};
        lastWritten_ = at_ - 1;
        return true;
      }
      at_ = end_;
    }
    if (lastByte_) {
      lastByte_ = false;
      if (lastWritten_ != end_ - 1) {
        span = {end_ - 1, end_ - 1};
        return true;
      }
    }
    return false;
  }

  const char* modified_;
  Differences differences_;
  uint64_t common_;
  uint64_t end_;
  uint64_t at_;
  bool lastByte_;  // the modified file's last byte, past the original's end, is still to come
  uint64_t lastWritten_ = UINT64_MAX;
  std::optional<PositionSpan> held_;
};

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
  return IsConstantRun(reinterpret_cast<const char*>(bytes) + first,
                       static_cast<size_t>(last - first + 1));
}

// Two required stretches belong to one window when bridging the gap with
// data costs less than a new record, or when one run can cover both.
bool Joins(const uint8_t* bytes, uint64_t previousLast, uint64_t nextFirst) {
  const uint64_t gap = nextFirst - previousLast - 1;
  if (gap < kRecordHeaderSize) return true;
  if (nextFirst - previousLast + 1 > kLargestRecord) return false;
  return IsConstant(bytes, previousLast, nextFirst);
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
  void Plan(const Window& window, const PositionSpan* spans, std::vector<PlannedRecord>& records);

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

  uint32_t ExtendData(uint32_t k, const Window& window, const PositionSpan* spans, size_t& span,
                      uint32_t& runStart, uint64_t& previous, uint32_t& head, uint32_t& tail);

  const uint8_t* bytes_;
  // Rings over the last prefixes, as many as a window needs up to 65,536:
  // no record reaches back further.
  std::vector<uint64_t> cost_;
  std::vector<Start> starts_;  // cheapest first, over the last kLargestRecord prefixes
  // Step << kFromBits | the prefix it comes from, for each prefix of the
  // window: each is written before it is read, so it is never filled first.
  std::unique_ptr<uint32_t[]> trace_;
  size_t traceSize_ = 0;
};

// After prefix k took a data record from the cheapest start, the prefixes
// that follow it through required positions where a record may start, each
// byte unlike the one before, take the same record on: data from that start
// costs at most one byte more, a run of one byte three more, and every start
// pushed meanwhile costs more than it, so that it stays the cheapest until it
// lies kLargestRecord back. Steps them all at once, leaving every buffer as
// stepping one by one would, and returns the last prefix stepped.
uint32_t WindowPlanner::ExtendData(uint32_t k, const Window& window, const PositionSpan* spans,
                                   size_t& span, uint32_t& runStart, uint64_t& previous,
                                   uint32_t& head, uint32_t& tail) {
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
  while (p + 8 <= last + 1 && ZeroBytes(Load64(at + p) ^ Load64(at + p - 1)) == 0) p += 8;
  while (p <= last && bytes_[p] != bytes_[p - 1]) ++p;
  if (p == first) return k;
  const auto end = static_cast<uint32_t>(p - low);  // the last prefix stepped
  const int64_t base = front.Key + kRecordHeaderSize;
  uint64_t* const cost = cost_.data();
  for (uint32_t j = k + 1; j <= end; ++j) cost[j & mask] = static_cast<uint64_t>(base + j);
  std::fill(trace_.get() + k + 1, trace_.get() + end + 1,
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

void WindowPlanner::Plan(const Window& window, const PositionSpan* spans,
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
  if (traceSize_ < size_t{width} + 1) {
    traceSize_ = size_t{width} + 1;
    trace_.reset(new uint32_t[traceSize_]);
  }
  uint64_t* const cost = cost_.data();
  Start* const starts = starts_.data();
  uint32_t* const trace = trace_.get();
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

// Gathers the spans, as they come, into windows, handing each to the
// planner once it is known to take no more spans: first the spans that
// join, then a window moved back to where a record may start, together with
// the one before it when it then reaches it or one record over both may cost
// less than two. It holds the spans from the held window's first on, and
// some planned before it.
class WindowGatherer {
 public:
  WindowGatherer(const uint8_t* bytes, PlannedRecordSink& sink)
      : bytes_(bytes), planner_(bytes), sink_(sink) {}

  void Add(const PositionSpan& span) {
    if (span.Last > kHighestReachable) throw std::logic_error("span past the reach of a record");
    const size_t i = count_++;
    if (i > 0 && Joins(bytes_, joined_.High, span.First)) {
      spans_.push_back(span);
      joined_.High = span.Last;
      joined_.EndSpan = i + 1;
      return;
    }
    if (i > 0) Settle(joined_);
    spans_.push_back(span);
    joined_ = Window{span.First, span.Last, i, i + 1};
  }

  void End() {
    if (count_ > 0) Settle(joined_);
    if (pending_) PlanHeld();
    if (!records_.empty()) sink_.Take(records_.data(), records_.size());
    records_.clear();
  }

 private:
  // Records handed on together.
  static constexpr size_t kBatch = 4096;

  void Settle(Window w) {
    const bool moved = w.Low == kTerminatorOffset || w.Low > kHighestOffset;
    if (w.Low == kTerminatorOffset) w.Low -= 1;
    if (w.Low > kHighestOffset) w.Low = kHighestOffset;
    if (pending_ && (w.Low <= held_.High + 1 || (moved && Joins(bytes_, held_.High, w.Low)))) {
      held_.High = w.High;
      held_.EndSpan = w.EndSpan;
      return;
    }
    if (pending_) PlanHeld();
    held_ = w;
    pending_ = true;
  }

  // The window's spans are counted from the first one held.
  void PlanHeld() {
    Window window = held_;
    window.FirstSpan -= dropped_;
    window.EndSpan -= dropped_;
    planner_.Plan(window, spans_.data(), records_);
    // Spans planned are let go in bulk, once they are the most of those held.
    if (window.EndSpan >= kBatch && window.EndSpan * 2 >= spans_.size()) {
      spans_.erase(spans_.begin(), spans_.begin() + static_cast<std::ptrdiff_t>(window.EndSpan));
      dropped_ = held_.EndSpan;
    }
    if (records_.size() >= kBatch) {
      sink_.Take(records_.data(), records_.size());
      records_.clear();
    }
  }

  const uint8_t* bytes_;
  WindowPlanner planner_;
  PlannedRecordSink& sink_;
  std::vector<PositionSpan> spans_;
  size_t dropped_ = 0;  // spans planned and let go, before the first held
  size_t count_ = 0;    // spans added
  bool pending_ = false;
  Window held_{};    // the last window, which the next one may still join
  Window joined_{};  // the spans joined so far, from the last that did not join
  std::vector<PlannedRecord> records_;
};

}  // namespace

std::vector<PositionSpan> RequiredSpans(const TargetBytes& target) {
  std::vector<PositionSpan> spans;
  RequiredSpanReader reader(target, 0);
  PositionSpan span;
  while (reader.Next(span)) spans.push_back(span);
  return spans;
}

std::optional<uint64_t> FirstUnreachable(const TargetBytes& target) {
  RequiredSpanReader reader(target, kHighestReachable + 1);
  PositionSpan span;
  if (reader.Next(span)) return span.First;
  return std::nullopt;
}

void PlanRecords(const TargetBytes& target, PlannedRecordSink& sink) {
  WindowGatherer gatherer(reinterpret_cast<const uint8_t*>(target.Modified().data()), sink);
  RequiredSpanReader reader(target, 0);
  PositionSpan span;
  while (reader.Next(span)) gatherer.Add(span);
  gatherer.End();
}

PatchPlan PlanPatch(const TargetBytes& target) {
  PatchPlan plan;
  plan.Unreachable = FirstUnreachable(target);
  if (plan.Unreachable) return plan;
  struct Gather final : PlannedRecordSink {
    std::vector<PlannedRecord>& Records;
    explicit Gather(std::vector<PlannedRecord>& records) : Records(records) {}
    void Take(const PlannedRecord* records, size_t count) override {
      Records.insert(Records.end(), records, records + count);
    }
  } gather(plan.Records);
  PlanRecords(target, gather);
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
