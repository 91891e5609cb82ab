#include "patch/result_prediction.h"

#include <algorithm>
#include <vector>

#include "patch/crc32.h"

namespace {

constexpr uint32_t kBlock = 1024 * 1024;

// Lays every window that reaches into [at, at + size) over the buffer; first
// is the first window that may, and moves on past those that end before it.
void LayOver(const WritePlan& plan, size_t& first, uint64_t at, uint8_t* buffer, size_t size) {
  const List<PlannedWindow>& windows = plan.Windows();
  while (first < windows.size() && windows[first].End <= at) ++first;
  for (size_t i = first; i < windows.size() && windows[i].Begin < at + size; ++i) {
    plan.Overlay(windows[i], at, buffer, size);
  }
}

}  // namespace

FilePrediction PredictResult(ByteFile& file, const WritePlan& plan, ReadObserver* observer,
                             uint64_t skip) {
  ByteList buffer(kBlock);
  uint32_t now = kCrc32Initial;
  uint32_t result = kCrc32Initial;
  uint64_t resultSize = 0;
  const uint64_t resultEnd = plan.NewSize();
  // Adds the bytes [at, at + size) of the result to its fingerprint, as far
  // as they lie after skip and before its end.
  const auto addResult = [&](uint64_t at, const uint8_t* bytes, size_t size) {
    const uint64_t from = std::max(at, skip);
    const uint64_t to = std::min<uint64_t>(at + size, resultEnd);
    if (from >= to) return;
    result = Crc32Update(result, bytes + (from - at), static_cast<size_t>(to - from));
    resultSize += to - from;
  };
  uint64_t at = 0;
  size_t window = 0;
  const uint64_t total = observer != nullptr ? file.FileSize() : 0;
  file.SeekTo(0);
  Fingerprint nowPrint;
  for (;;) {
    const uint32_t got = file.ReadCounted(buffer.data(), kBlock);
    if (got == 0) break;
    if (at + got > skip) {
      const uint64_t from = std::max(at, skip);
      now = Crc32Update(now, buffer.data() + (from - at), static_cast<size_t>(at + got - from));
      nowPrint.Size += at + got - from;
    }
    LayOver(plan, window, at, buffer.data(), got);
    addResult(at, buffer.data(), got);
    at += got;
    if (observer != nullptr) observer->ShowReadProgress(at, total);
  }
  nowPrint.Crc32 = Crc32Final(now);
  // The file grows with zero bytes where no record reaches.
  while (at < resultEnd) {
    const auto part = static_cast<size_t>(std::min<uint64_t>(kBlock, resultEnd - at));
    std::fill(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(part), 0);
    LayOver(plan, window, at, buffer.data(), part);
    addResult(at, buffer.data(), part);
    at += part;
  }
  return FilePrediction{nowPrint, {resultSize, Crc32Final(result)}};
}
