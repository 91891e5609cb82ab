#include "patch/payload_locator.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "base/exception.h"
#include "patch/payload_marker.h"

namespace {

constexpr uint32_t kOverlap = kPayloadMarkerLength - 1;

// Fills buffer[from, to) from the file's position on; fewer bytes only at
// the end of the file (or of the addressable range).
uint32_t FillBlock(ByteFile& file, ByteList& buffer, uint32_t from, uint32_t to) {
  uint32_t filled = from;
  while (filled < to) {
    const uint32_t got = file.ReadCounted(buffer.data() + filled, to - filled);
    if (got == 0) break;
    filled += got;
  }
  return filled;
}

// Lowest marker position in the file, or throws kIoEndOfFile.
__attribute__((noinline)) uint32_t FindMarker(ByteFile& file, uint32_t blockSize) {
  const PayloadMarkerBytes marker = PayloadMarker();
  const std::boyer_moore_horspool_searcher searcher(marker.begin(), marker.end());
  ByteList buffer(blockSize);
  file.SeekTo(0);
  uint64_t blockStart = 0;  // file position of buffer[0]
  uint32_t kept = 0;        // bytes carried over from the previous block
  for (;;) {
    const uint64_t room = kLargestPosition - std::min(kLargestPosition, blockStart + kept);
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(blockSize - kept, room));
    const uint32_t length = FillBlock(file, buffer, kept, kept + want);
    const auto end = buffer.begin() + length;
    const auto hit = std::search(buffer.begin(), end, searcher);
    if (hit != end) {
      return static_cast<uint32_t>(blockStart + static_cast<uint64_t>(hit - buffer.begin()));
    }
    if (length < blockSize) RaiseFileIoError(kIoEndOfFile, TESSELK_CALLER_POSITION());
    // A marker that starts in the last eight bytes is completed by the next block.
    std::copy(end - kOverlap, end, buffer.begin());
    kept = kOverlap;
    blockStart += length - kOverlap;
  }
}

}  // namespace

PayloadLocation LocatePayload(ByteFile& workingCopy, uint32_t blockSize) {
  blockSize = std::max<uint32_t>(blockSize, kPayloadMarkerLength);
  return CheckPayloadHeader(workingCopy, FindMarker(workingCopy, blockSize));
}

PayloadLocation CheckPayloadHeader(ByteFile& workingCopy, uint32_t markerPosition) {
  // The scanned bytes already held "PATCH"; reading it again notices a
  // working copy that another program changed meanwhile.
  const uint32_t headerAt = markerPosition + (kPayloadMarkerLength - kPayloadHeaderLength);
  workingCopy.SeekTo(headerAt);
  PayloadHeaderBytes header;
  const uint32_t got = workingCopy.ReadCounted(header.data(), kPayloadHeaderLength);
  const bool valid = got == kPayloadHeaderLength && header == PayloadHeader();
  return PayloadLocation{valid ? PayloadResult::Found : PayloadResult::Invalid, markerPosition + 1,
                         headerAt + static_cast<uint32_t>(kPayloadHeaderLength)};
}
