#include "patch/payload_image.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "base/exception.h"
#include "patch/block_mark.h"
#include "patch/crc32.h"
#include "patch/payload_marker.h"
#include "patch/record_list.h"
#include "patch/record_stream.h"

std::optional<size_t> FindPayloadMarker(const uint8_t* bytes, size_t size) {
  const PayloadMarkerBytes marker = PayloadMarker();
  const uint8_t* const end = bytes + size;
  const uint8_t* found =
      std::search(bytes, end, std::boyer_moore_horspool_searcher(marker.begin(), marker.end()));
  if (found == end) return std::nullopt;
  return static_cast<size_t>(found - bytes);
}

namespace {

// FNV-1a over little-endian words of four bytes, two words a step in two
// lanes, then the last bytes one by one: a sum of another kind than the
// CRC-32, at a few bytes a cycle.
uint32_t MixedSum(const uint8_t* bytes, size_t size) {
  constexpr uint32_t kPrime = 0x01000193;
  uint32_t lanes[2] = {0x811C9DC5, 0x811C9DC5};
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint32_t words[2];
    std::memcpy(words, bytes + i, sizeof words);
    lanes[0] = (lanes[0] ^ words[0]) * kPrime;
    lanes[1] = (lanes[1] ^ words[1]) * kPrime;
  }
  uint32_t mixed = (lanes[0] ^ lanes[1]) * kPrime;
  for (; i < size; ++i) mixed = (mixed ^ bytes[i]) * kPrime;
  return mixed;
}

}  // namespace

void PayloadImage::Load(ByteFile& file) {
  ReadToEnd(file, 0, bytes_);
}

PayloadDigest PayloadImage::Digest() const {
  return {bytes_.size(), Crc32Of(bytes_.data(), bytes_.size()),
          MixedSum(bytes_.data(), bytes_.size())};
}

__attribute__((noinline)) void PayloadImage::Locate() {
  const std::optional<size_t> marker = FindPayloadMarker(bytes_.data(), bytes_.size());
  if (!marker) RaiseFileIoError(kIoEndOfFile, TESSELK_CALLER_POSITION());
  // The marker holds "PATCH" itself, so the header is always there.
  const auto position = static_cast<uint32_t>(*marker);
  location_ = PayloadLocation{PayloadResult::Found, position + 1,
                              position + static_cast<uint32_t>(kPayloadMarkerLength)};
  // One walk to the end tells both how many rows the listing stores and
  // where the check block starts.
  RecordStream stream(bytes_.data() + location_.FirstRecord, bytes_.size() - location_.FirstRecord);
  recordCount_ = stream.SkipToEnd();
  PatchRecord none;
  blockAt_ =
      stream.Next(none) == RecordStep::Terminator ? location_.FirstRecord + stream.Position() : 0;
}

void PayloadImage::ListInto(RecordTable& table) const {
  const size_t first = location_.FirstRecord;
  ListRecordRows(bytes_.data() + first, bytes_.size() - first, table, recordCount_);
}

BlockFault PayloadImage::Block(std::optional<CheckBlock>& block) const {
  const bool marked = HasBlockMark(bytes_.data(), bytes_.size());
  // A payload cut short has no block: judged as nothing behind "EOF".
  const size_t at = blockAt_ != 0 ? blockAt_ : bytes_.size();
  return JudgeCheckBlock(bytes_.data() + at, bytes_.size() - at, marked, block);
}

std::optional<CheckBlock> CheckBlockOfBytes(const uint8_t* bytes, size_t size) {
  const std::optional<size_t> marker = FindPayloadMarker(bytes, size);
  if (!marker) return std::nullopt;
  const size_t first = *marker + kPayloadMarkerLength;
  RecordStream stream(bytes + first, size - first);
  stream.SkipToEnd();
  PatchRecord none;
  if (stream.Next(none) != RecordStep::Terminator) return std::nullopt;
  const size_t end = first + stream.Position();
  return DecodeCheckBlock(bytes + end, size - end);
}
