#include "patch/undo_data.h"

#include "base/byte_order.h"

namespace {

void PutU64(std::vector<uint8_t>& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::optional<UndoView> ReadUndo(const uint8_t* bytes, size_t size, uint64_t from) {
  if (size < 16) return std::nullopt;
  UndoView undo{ReadU64LE(bytes), {}};
  if (undo.Length < from) return std::nullopt;
  const uint64_t count = ReadU64LE(bytes + 8);
  size_t at = 16;
  // Every range takes at least its 16 bytes of position and length.
  if (count > (size - at) / 16) return std::nullopt;
  undo.Ranges.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    if (size - at < 16) return std::nullopt;
    const uint64_t position = ReadU64LE(bytes + at);
    const uint64_t length = ReadU64LE(bytes + at + 8);
    at += 16;
    if (position < from || position > undo.Length || length > undo.Length - position ||
        length > size - at) {
      return std::nullopt;
    }
    undo.Ranges.push_back(SavedRange{position, length, bytes + at});
    at += static_cast<size_t>(length);
  }
  if (at != size) return std::nullopt;
  return undo;
}

std::vector<uint8_t> EncodeUndo(const UndoView& undo) {
  std::vector<uint8_t> out;
  PutU64(out, undo.Length);
  PutU64(out, undo.Ranges.size());
  for (const SavedRange& range : undo.Ranges) {
    PutU64(out, range.Position);
    PutU64(out, range.Length);
    out.insert(out.end(), range.Bytes, range.Bytes + range.Length);
  }
  return out;
}
