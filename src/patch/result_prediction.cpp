#include "patch/result_prediction.h"

#include <algorithm>
#include <vector>

#include "patch/crc32.h"

namespace {

constexpr uint32_t kBlock = 1024 * 1024;

// Lays every window that reaches into [at, at + size) over the buffer; first
// is the first window that may, and moves on past those that end before it.
void LayOver(const WritePlan& plan, size_t& first, uint64_t at, uint8_t* buffer, size_t size) {
  const std::vector<PlannedWindow>& windows = plan.Windows();
  while (first < windows.size() && windows[first].End <= at) ++first;
  for (size_t i = first; i < windows.size() && windows[i].Begin < at + size; ++i) {
    plan.Overlay(windows[i], at, buffer, size);
  }
}

}  // namespace

FilePrediction PredictResult(ByteFile& file, const WritePlan& plan, ReadObserver* observer) {
  std::vector<uint8_t> buffer(kBlock);
  uint32_t now = kCrc32Initial;
  uint32_t result = kCrc32Initial;
  uint64_t at = 0;
  size_t window = 0;
  const uint64_t total = observer != nullptr ? file.FileSize() : 0;
  file.SeekTo(0);
  for (;;) {
    const uint32_t got = file.ReadCounted(buffer.data(), kBlock);
    if (got == 0) break;
    now = Crc32Update(now, buffer.data(), got);
    LayOver(plan, window, at, buffer.data(), got);
    result = Crc32Update(result, buffer.data(), got);
    at += got;
    if (observer != nullptr) observer->ShowReadProgress(at, total);
  }
  FilePrediction prediction{{at, Crc32Final(now)}, {}};
  // The file grows with zero bytes where no record reaches.
  const uint64_t size = std::max(at, plan.NewSize());
  while (at < size) {
    const auto part = static_cast<size_t>(std::min<uint64_t>(kBlock, size - at));
    std::fill(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(part), 0);
    LayOver(plan, window, at, buffer.data(), part);
    result = Crc32Update(result, buffer.data(), part);
    at += part;
  }
  prediction.Result = {size, Crc32Final(result)};
  return prediction;
}
