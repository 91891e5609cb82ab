#include "patch/payload_image.h"

#include <algorithm>
#include <functional>

#include "base/exception.h"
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

void PayloadImage::Load(ByteFile& file) {
  ReadToEnd(file, 0, bytes_);
  uint32_t mixed = 0x811C9DC5;
  for (const uint8_t byte : bytes_) mixed = (mixed ^ byte) * 0x01000193;
  digest_ = {bytes_.size(), Crc32Of(bytes_.data(), bytes_.size()), mixed};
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

std::optional<CheckBlock> PayloadImage::Block() const {
  if (blockAt_ == 0) return std::nullopt;
  return DecodeCheckBlock(bytes_.data() + blockAt_, bytes_.size() - blockAt_);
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
