// The way back from a patched file to its original, as the check block
// carries it: the original's length, then the ranges of the original's
// bytes that the patch overwrites. All numbers little-endian: u64 length,
// u64 range count, then for each range u64 position, u64 length, the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/list.h"

struct SavedRange {
  uint64_t Position;
  uint64_t Length;
  const uint8_t* Bytes;  // a view into what the ranges were read from
};

struct UndoView {
  uint64_t Length;  // the original's length
  List<SavedRange> Ranges;
};

// Reads undo data; nothing when it is not well formed (a range reaching past
// the length, bytes left over, too few bytes), or when it reaches before
// from: a range that starts there, or a length shorter.
std::optional<UndoView> ReadUndo(const uint8_t* bytes, size_t size, uint64_t from = 0);

std::vector<uint8_t> EncodeUndo(const UndoView& undo);
