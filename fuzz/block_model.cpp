/*
 * Parses a check block into pairs, matches a file's size and CRC-32 against them, and applies or
 * reverses a pair's changes. JudgeBlock tests magic, bounds and checksum before it interprets the
 * contents; for version 2, ReadLevel gathers the sections and Agrees compares them once all are
 * read. Identify yields a pair index and a shift, the same shift that ExpectedFor, Patched and
 * Restored take to line positions up with a file that has 512 bytes more or fewer in front.
 * Restored relies on the range checks made during parsing and has none of its own.
 */
#include "block_model.h"

#include <cstring>

namespace model {
namespace {

constexpr uint32_t kHeader = 512;

// Reads n bytes, lowest first, without a bounds check, so callers test the size beforehand; n may
// be at most 8. The bytes 00 02 give 512.
uint64_t Little(const uint8_t* p, int n) {
  uint64_t value = 0;
  for (int i = n - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// Takes 12 bytes, size then CRC, which is why the second print of a section starts 12 bytes after
// the first.
Print PrintAt(const uint8_t* p) {
  return {Little(p, 8), static_cast<uint32_t>(Little(p + 8, 4))};
}

std::optional<Undo> ReadUndo(const uint8_t* p, size_t size) {
  if (size < 16) return std::nullopt;
  Undo undo;
  undo.length = Little(p, 8);
  const uint64_t count = Little(p + 8, 8);
  size_t at = 16;
  // The count only limits the loop and reserves nothing, so a huge count simply fails once fewer
  // than 16 bytes remain.
  for (uint64_t i = 0; i < count; ++i) {
    if (size - at < 16) return std::nullopt;
    const uint64_t position = Little(p + at, 8);
    const uint64_t length = Little(p + at + 8, 8);
    at += 16;
    // The position is tested first so that the subtraction after it cannot wrap. With an undo
    // length of 100 and a position of 90, 10 bytes fit and 11 are refused.
    if (position > undo.length || length > undo.length - position || length > size - at) {
      return std::nullopt;
    }
    undo.ranges.push_back({position, Bytes(p + at, p + at + length)});
    at += length;
  }
  if (at != size) return std::nullopt;
  return undo;
}

// The page's name rules: a bare name that a Windows folder can hold.
bool CarriableName(const uint8_t* p, size_t size) {
  if (size == 0 || p[size - 1] == '.' || p[size - 1] == ' ') return false;
  for (size_t i = 0; i < size; ++i) {
    // strchr also matches the terminating zero of its list, but a zero byte is already refused by
    // the first test. Bytes from 0x80 up pass.
    if (p[i] < 0x20 || p[i] == 0x7F || std::strchr("<>:\"/\\|?*", p[i]) != nullptr) return false;
  }
  return true;
}

// Rule 15: the sections of a level agree.
bool Agrees(const Pair& pair) {
  if (pair.prints) {
    if (pair.undo && pair.undo->length != pair.original.size) return false;
    if (pair.cut && *pair.cut != pair.patched.size) return false;
  }
  // A headerless match shifts positions by -512, so anything below 512 would wrap around when
  // Patched or Restored adds the shift.
  if (pair.headerless) {
    if (pair.undo) {
      if (pair.undo->length < kHeader) return false;
      for (const Undo::Range& range : pair.undo->ranges) {
        if (range.position < kHeader) return false;
      }
    }
    if (pair.cut && *pair.cut < kHeader) return false;
  }
  return true;
}

// One level's sections: the top one (top true) or a further pair's.
bool ReadLevel(const uint8_t* p, size_t size, bool top, Pair& pair, Block& block) {
  bool seen[9] = {};
  size_t at = 0;
  while (at < size) {
    if (size - at < 8) return false;
    const auto kind = static_cast<uint16_t>(Little(p + at, 2));
    const uint64_t flags = Little(p + at + 2, 2);
    const uint64_t length = Little(p + at + 4, 4);
    at += 8;
    if (flags != 0 || length > size - at) return false;
    const uint8_t* body = p + at;
    at += length;
    // The range test keeps the index inside seen. Kind 7 may repeat, once for each further pair,
    // and unknown kinds are skipped.
    if (kind >= 1 && kind <= 8 && kind != 7) {
      if (seen[kind]) return false;
      seen[kind] = true;
    }
    switch (kind) {
      case 1:
        if (length != 24) return false;
        pair.prints = true;
        pair.original = PrintAt(body);
        pair.patched = PrintAt(body + 12);
        break;
      case 2:
        if (!CarriableName(body, length)) return false;
        pair.name.assign(reinterpret_cast<const char*>(body), length);
        break;
      case 3:
        if (!top || length > 16 * 1024 * 1024) return false;
        block.description.assign(reinterpret_cast<const char*>(body), length);
        break;
      case 4:
        pair.undo = ReadUndo(body, length);
        if (!pair.undo) return false;
        pair.undoBytes.assign(body, body + length);
        break;
      case 5:
        if (length != 8) return false;
        pair.cut = Little(body, 8);
        break;
      case 6:
        // 28 is the 4-byte header size plus two prints of 12 bytes.
        if (length != 28 || Little(body, 4) != kHeader) return false;
        pair.headerless = true;
        pair.headerlessOriginal = PrintAt(body + 4);
        pair.headerlessPatched = PrintAt(body + 16);
        break;
      case 7: {
        if (!top) return false;
        Pair further;
        // The recursion goes one level deep, because a nested kind 7 fails the top test. An empty
        // body fails too, as it holds no kind 8.
        if (!ReadLevel(body, length, false, further, block)) return false;
        block.pairs.push_back(std::move(further));
        break;
      }
      case 8: {
        if (top) return false;
        pair.patch.assign(body, body + length);
        if (length < 5 || std::memcmp(body, "PATCH", 5) != 0) return false;
        const Stream stream = ReadStream(pair.patch, 5);
        // The stream must end exactly where the section does, so bytes after its end make the
        // level invalid.
        if (!stream.terminated || stream.end != length) return false;
        pair.records = stream.records;
        break;
      }
      default:
        break;
    }
  }
  return top || seen[8];
}

}  // namespace

uint32_t Crc(const uint8_t* bytes, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  return ~crc;
}

Print PrintOf(const Bytes& file, uint64_t skip) {
  // Equals a default Print, and also the print of an empty file, since the CRC of no bytes is 0.
  if (skip >= file.size()) return {0, 0};
  return {file.size() - skip, Crc(file.data() + skip, file.size() - skip)};
}

bool Marked(const Bytes& exe) {
  return exe.size() >= 0x3C && std::memcmp(exe.data() + 0x28, "TSLKBLCK", 8) == 0 &&
         (exe[0x30] & 1) != 0;
}

std::optional<Block> ReadBlock(const Bytes& bytes, size_t at, const std::vector<Record>& payload) {
  // The mark only decides between None and Damaged, and neither carries a block, so false serves
  // here.
  return JudgeBlock(bytes, at, payload, false).block;
}

Judged JudgeBlock(const Bytes& bytes, size_t at, const std::vector<Record>& payload, bool marked) {
  const Judged none{marked ? Verdict::Damaged : Verdict::None, std::nullopt};
  const Judged damaged{Verdict::Damaged, std::nullopt};
  // Needs at to be no greater than bytes.size(), or the subtraction wraps.
  const size_t available = bytes.size() - at;
  const uint8_t* p = bytes.data() + at;
  if (available < 16 || std::memcmp(p, "TSLKCHEK", 8) != 0) return none;
  Block block;
  block.version = static_cast<uint16_t>(Little(p + 8, 2));
  const uint64_t flags = Little(p + 10, 2);
  const uint64_t length = Little(p + 12, 4);
  Pair first;
  first.records = payload;
  // Rules 1 to 6 of version 1 (1 to 4 of version 2) hold: the block is ours,
  // and anything else wrong with it makes it damaged.
  if (block.version == 1) {
    if (available < 48) return none;
    const uint64_t n = Little(p + 40, 4);
    // With n = 5 the block is 53 bytes: the checksum covers the first 49 and stands in the last 4.
    if (n > 16 * 1024 * 1024 || length != 48 + n || length > available) return none;
    if (Crc(p, 44 + n) != Little(p + 44 + n, 4)) return none;
    if ((flags & ~uint64_t{1}) != 0) return damaged;
    first.prints = (flags & 1) != 0;
    first.original = PrintAt(p + 16);
    first.patched = PrintAt(p + 28);
    if (!first.prints && (first.original != Print{} || first.patched != Print{})) {
      return damaged;
    }
    block.description.assign(reinterpret_cast<const char*>(p + 44), n);
    block.pairs.push_back(first);
    return {Verdict::Valid, block};
  }
  if (block.version != 2) return none;
  if (length < 20 || length > 512 * 1024 * 1024 || length > available) return none;
  if (Crc(p, length - 4) != Little(p + length - 4, 4)) return none;
  if (flags != 0) return damaged;
  // Collects the description and further pairs apart, so that the payload's pair can go in at
  // index 0, where Identify expects it.
  Block further;
  if (!ReadLevel(p + 16, length - 20, true, first, further)) return damaged;
  block.description = further.description;
  block.pairs.push_back(first);
  for (Pair& pair : further.pairs) block.pairs.push_back(std::move(pair));
  for (const Pair& pair : block.pairs) {
    if (!Agrees(pair)) return damaged;
  }
  return {Verdict::Valid, block};
}

Match Identify(const Block& block, const Bytes& file) {
  if (!block.pairs[0].prints) return {};
  const Print whole = PrintOf(file, 0);
  // Every pair's original is tried before any result, so a file that is one pair's result and
  // another's original counts as the original.
  for (const Is is : {Is::Original, Is::Patched}) {
    for (size_t i = 0; i < block.pairs.size(); ++i) {
      const Pair& pair = block.pairs[i];
      if (!pair.prints) continue;
      if (whole == (is == Is::Original ? pair.original : pair.patched)) return {is, i, 0};
      if (pair.headerless &&
          whole == (is == Is::Original ? pair.headerlessOriginal : pair.headerlessPatched)) {
        return {is, i, -static_cast<int32_t>(kHeader)};
      }
    }
  }
  bool mayHaveHeader = false;
  for (const Pair& pair : block.pairs) {
    mayHaveHeader = mayHaveHeader || (pair.prints && (whole.size == pair.original.size + kHeader ||
                                                      whole.size == pair.patched.size + kHeader));
  }
  // The size test saves a second checksum over files that cannot match. Exactly 512 bytes would
  // leave an empty rest, which is not accepted as a match.
  if (!mayHaveHeader || whole.size == kHeader) return {};
  const Print rest = PrintOf(file, kHeader);
  for (const Is is : {Is::Original, Is::Patched}) {
    for (size_t i = 0; i < block.pairs.size(); ++i) {
      const Pair& pair = block.pairs[i];
      if (pair.prints && rest == (is == Is::Original ? pair.original : pair.patched)) {
        return {is, i, static_cast<int32_t>(kHeader)};
      }
    }
  }
  return {};
}

Expected ExpectedFor(const Pair& pair, int32_t shift) {
  if (shift < 0 && pair.headerless) return {pair.headerlessOriginal, pair.headerlessPatched, 0};
  return {pair.original, pair.patched, shift > 0 ? static_cast<uint64_t>(shift) : 0};
}

std::optional<Bytes> Patched(const Pair& pair, int32_t shift, Bytes file) {
  for (const Record& record : pair.records) {
    if (record.bytes.empty()) continue;
    // Signed 64-bit arithmetic lets a negative start show: offset 100 with shift -512 gives -412
    // and no result.
    const int64_t start = int64_t{record.offset} + shift;
    if (start < 0) return std::nullopt;
    auto at = static_cast<size_t>(start);
    // A write past the end grows the file, and any gap before it is filled with zeros.
    if (file.size() < at + record.bytes.size()) file.resize(at + record.bytes.size(), 0);
    std::memcpy(file.data() + at, record.bytes.data(), record.bytes.size());
  }
  if (pair.cut) {
    // Unsigned wraparound performs the subtraction: a cut of 1000 with shift -512 becomes 488. A
    // cut at or beyond the end changes nothing.
    const uint64_t cut = *pair.cut + static_cast<uint64_t>(int64_t{shift});
    if (cut < file.size()) file.resize(static_cast<size_t>(cut));
  }
  return file;
}

Bytes Restored(const Undo& undo, int32_t shift, Bytes file) {
  const auto move = static_cast<uint64_t>(int64_t{shift});
  for (const Undo::Range& range : undo.ranges) {
    // With a negative shift, each position must be at least as large as the shift's magnitude;
    // Agrees ensures this for headerless pairs.
    const auto at = static_cast<size_t>(range.position + move);
    if (file.size() < at + range.bytes.size()) file.resize(at + range.bytes.size(), 0);
    std::copy(range.bytes.begin(), range.bytes.end(), file.begin() + static_cast<ptrdiff_t>(at));
  }
  // Comes last because the ranges may have grown the file; it trims the excess or pads with zeros
  // to the shifted original length.
  file.resize(static_cast<size_t>(undo.length + move), 0);
  return file;
}

}  // namespace model
