/*
 * Parses a rollback journal from bytes, tests it against a file, plays it back and writes one out
 * in version 2 form. ReadJournal checks the magic and hands over to the reader for the stated
 * version, which gives either a fully checked Journal or nothing. Reading, fitting and writing
 * version 2 all cut the ranges into pieces through the same function, so checks and pieces pair up
 * purely by order. A change to that cutting or to the check size therefore changes all three
 * together. No state is kept between calls.
 */
#include "journal_model.h"

#include <algorithm>
#include <cstring>

#include "block_model.h"

namespace model {
namespace {

constexpr uint64_t kSector = 512;
// Lengths above 2^63 - 1 are refused, which leaves room to add a range's size or a step to a
// position without wrapping 64 bits.
constexpr uint64_t kLargest = (uint64_t{1} << 63) - 1;
const char kMagic[] = "TSLKJRNL";

uint64_t Little(const uint8_t* p, int n) {
  uint64_t value = 0;
  for (int i = n - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

void PutLittle(Bytes& out, uint64_t value, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Seven bits go out at a time, lowest first, with the top bit set while more follow: 300 becomes
// 0xAC 0x02. The do loop makes zero still take one byte.
void PutNumber(Bytes& out, uint64_t value) {
  do {
    const uint8_t low = value & 0x7F;
    value >>= 7;
    out.push_back(static_cast<uint8_t>(low | (value != 0 ? 0x80 : 0)));
  } while (value != 0);
}

// An unsigned LEB128 of at most 10 bytes below 2^64, or nothing.
std::optional<uint64_t> Number(const Bytes& bytes, size_t& at, size_t end) {
  uint64_t value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (at >= end) return std::nullopt;
    const uint8_t byte = bytes[at++];
    // The tenth byte lands at bit 63, so only its lowest bit fits; a larger value, or a
    // continuation bit, would pass 64 bits.
    if (shift == 63 && byte > 1) return std::nullopt;
    value |= uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) return value;
  }
  return std::nullopt;
}

// A byte of a range: which range, how far into it.
struct At {
  size_t range;
  size_t offset;
};
using Piece = std::vector<At>;

// The page's checked pieces: runs of the ranges' bytes in order, of one
// write, one sector and one side of the final length.
std::vector<Piece> Pieces(const Journal& journal) {
  std::vector<Piece> pieces;
  bool open = false;
  uint64_t sector = 0;
  bool past = false;
  for (size_t r = 0; r < journal.ranges.size(); ++r) {
    const Journal::Range& range = journal.ranges[r];
    // A new write closes the piece even inside the same sector. Without the flag, a range goes on
    // filling the previous range's piece as long as sector and side stay the same; a gap between
    // them does not split it.
    if (range.beginsWrite) open = false;
    for (size_t i = 0; i < range.bytes.size(); ++i) {
      const uint64_t position = range.position + i;
      const uint64_t hereSector = position / kSector;
      const bool herePast = position >= journal.final;
      // With final at 1000, a four-byte range at 510 gives two pieces, 510 to 511 and 512 to 513.
      // A range across 1000 is split there too, though the sector is the same.
      if (!open || hereSector != sector || herePast != past) {
        pieces.emplace_back();
        open = true;
        sector = hereSector;
        past = herePast;
      }
      pieces.back().push_back({r, i});
    }
  }
  return pieces;
}

Bytes CheckOf(const Bytes& bytes) {
  // Up to four bytes stand for themselves, so a check takes min(4, size) bytes, the figure the
  // reader and Fits count with.
  if (bytes.size() <= 4) return bytes;
  Bytes check;
  PutLittle(check, Crc(bytes.data(), bytes.size()), 4);
  return check;
}

std::optional<Journal> ReadVersion1(const Bytes& bytes) {
  const uint8_t* p = bytes.data();
  const size_t size = bytes.size();
  if (Little(p + 10, 2) != 0 || Little(p + 12, 4) != 0) return std::nullopt;
  Journal journal;
  journal.length = journal.grown = journal.final = Little(p + 16, 8);
  if (journal.length > kLargest) return std::nullopt;
  const uint64_t count = Little(p + 24, 8);
  size_t at = 32;
  for (uint64_t i = 0; i < count; ++i) {
    if (size - at < 16) return std::nullopt;
    const uint64_t position = Little(p + at, 8);
    const uint64_t length = Little(p + at + 8, 8);
    at += 16;
    // Subtracting after the first test keeps a huge length from wrapping the sum and slipping
    // through.
    if (position > journal.length || length > journal.length - position) return std::nullopt;
    if (length > size - at) return std::nullopt;
    journal.ranges.push_back({position, Bytes(p + at, p + at + length), true, {}});
    at += length;
  }
  // Exactly four bytes must remain, and they hold the CRC of everything before them.
  if (size - at != 4 || Crc(p, at) != Little(p + at, 4)) return std::nullopt;
  return journal;
}

std::optional<Journal> ReadVersion2(const Bytes& bytes) {
  const uint8_t* p = bytes.data();
  const size_t size = bytes.size();
  if (size < 52 + 4) return std::nullopt;
  // Numbers, names and range bytes stop here, so none can run into the closing CRC.
  const size_t end = size - 4;
  const uint64_t flags = Little(p + 10, 2);
  if (flags > 1 || Little(p + 12, 4) != kSector) return std::nullopt;
  Journal journal;
  journal.version = 2;
  journal.prepared = flags == 1;
  journal.length = Little(p + 16, 8);
  journal.grown = Little(p + 24, 8);
  journal.final = Little(p + 32, 8);
  if (journal.length > kLargest || journal.grown > kLargest || journal.final > kLargest) {
    return std::nullopt;
  }
  const uint64_t count = Little(p + 40, 8);
  const uint64_t names = Little(p + 48, 4);
  // A range takes at least two bytes, its step and its size, and a name at least one, so larger
  // counts cannot be true and are refused before looping.
  if (count > size / 2 || names > size) return std::nullopt;
  size_t at = 52;
  for (uint64_t i = 0; i < names; ++i) {
    const std::optional<uint64_t> n = Number(bytes, at, end);
    if (!n || *n > 4096 || *n > end - at) return std::nullopt;
    journal.names.emplace_back(reinterpret_cast<const char*>(p + at), static_cast<size_t>(*n));
    at += static_cast<size_t>(*n);
  }
  uint64_t previousEnd = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const std::optional<uint64_t> step = Number(bytes, at, end);
    if (!step) return std::nullopt;
    const std::optional<uint64_t> n = Number(bytes, at, end);
    if (!n) return std::nullopt;
    // The step's lowest bit marks the start of a write; the rest is the signed distance from the
    // previous range's end, odd meaning backwards. After an end of 100, step 39 gives 19, so 10
    // back, position 90.
    const uint64_t zigzag = *step >> 1;
    uint64_t position = 0;
    if ((zigzag & 1) != 0) {
      const uint64_t back = zigzag / 2 + 1;
      if (back > previousEnd) return std::nullopt;
      position = previousEnd - back;
    } else {
      position = previousEnd + zigzag / 2;
    }
    if (position > journal.length || *n > journal.length - position) return std::nullopt;
    if (*n > end - at) return std::nullopt;
    journal.ranges.push_back(
        {position, Bytes(p + at, p + at + *n), i == 0 || (*step & 1) != 0, {}});
    at += static_cast<size_t>(*n);
    previousEnd = position + *n;
  }
  size_t checks = 0;
  // Pieces needs final and all the ranges, so the checks can be sized only after the ranges are
  // read.
  for (const Piece& piece : Pieces(journal)) checks += std::min<size_t>(4, piece.size());
  if (checks > end - at) return std::nullopt;
  journal.checks.assign(p + at, p + at + checks);
  at += checks;
  if (at != end || Crc(p, at) != Little(p + at, 4)) return std::nullopt;
  return journal;
}

}  // namespace

bool IsOurs(const Bytes& bytes) {
  // A file shorter than the magic is compared only as far as it goes.
  const size_t n = std::min<size_t>(bytes.size(), 8);
  return n == 0 || std::memcmp(bytes.data(), kMagic, n) == 0;
}

std::optional<Journal> ReadJournal(const Bytes& bytes) {
  // 36 bytes are version 1's 32-byte header and its CRC, so that reader can take the header
  // without testing the size again.
  if (bytes.size() < 36 || std::memcmp(bytes.data(), kMagic, 8) != 0) return std::nullopt;
  switch (Little(bytes.data() + 8, 2)) {
    case 1:
      return ReadVersion1(bytes);
    case 2:
      return ReadVersion2(bytes);
    default:
      return std::nullopt;
  }
}

bool Fits(const Journal& journal, const Bytes& file) {
  if (journal.version == 1) return true;
  const uint64_t least = std::min({journal.length, journal.grown, journal.final});
  const uint64_t most = std::max({journal.length, journal.grown, journal.final});
  const uint64_t now = file.size();
  // The file may have been left at any size between the three lengths: with 1000, 1500 and 1500,
  // 1200 passes and 900 does not.
  if (now < least || now > most) return false;
  size_t checkAt = 0;
  for (const Piece& piece : Pieces(journal)) {
    const size_t checkSize = std::min<size_t>(4, piece.size());
    // The journal must carry checks for every piece, as ReadVersion2 ensures; the offset advances
    // even for pieces that then match the saved bytes.
    const Bytes check(journal.checks.begin() + static_cast<ptrdiff_t>(checkAt),
                      journal.checks.begin() + static_cast<ptrdiff_t>(checkAt + checkSize));
    checkAt += checkSize;
    bool saved = true;
    bool whole = true;
    Bytes held;
    for (const At& at : piece) {
      const Journal::Range& range = journal.ranges[at.range];
      const uint64_t position = range.position + at.offset;
      if (position >= now) {
        whole = false;
        continue;
      }
      const uint8_t byte = file[static_cast<size_t>(position)];
      held.push_back(byte);
      saved = saved && byte == range.bytes[at.offset];
    }
    if (saved) continue;  // also a piece wholly past the length: not looked at
    // A piece cut by the file's end cannot be compared with its check, so its remaining bytes must
    // equal the saved ones.
    if (whole && CheckOf(held) == check) continue;
    return false;
  }
  return true;
}

Bytes PlayedBack(const Journal& journal, Bytes file) {
  for (const Journal::Range& range : journal.ranges) {
    const auto at = static_cast<size_t>(range.position);
    if (file.size() < at + range.bytes.size()) file.resize(at + range.bytes.size(), 0);
    std::copy(range.bytes.begin(), range.bytes.end(), file.begin() + static_cast<ptrdiff_t>(at));
  }
  // Resizing comes last, since a range may have lengthened the file; where ranges overlap, the
  // later one wins.
  file.resize(static_cast<size_t>(journal.length), 0);
  return file;
}

Bytes WriteJournal(const Journal& journal) {
  Bytes out(kMagic, kMagic + 8);
  PutLittle(out, 2, 2);
  PutLittle(out, journal.prepared ? 1 : 0, 2);
  PutLittle(out, kSector, 4);
  PutLittle(out, journal.length, 8);
  PutLittle(out, journal.grown, 8);
  PutLittle(out, journal.final, 8);
  PutLittle(out, journal.ranges.size(), 8);
  PutLittle(out, journal.names.size(), 4);
  for (const std::string& name : journal.names) {
    PutNumber(out, name.size());
    out.insert(out.end(), name.begin(), name.end());
  }
  uint64_t previousEnd = 0;
  for (size_t i = 0; i < journal.ranges.size(); ++i) {
    const Journal::Range& range = journal.ranges[i];
    // Mirrors the reader: position 90 after an end of 100 gives 2 * 10 - 1 = 19, and 39 once
    // shifted with the write bit set.
    const uint64_t zigzag = range.position >= previousEnd ? 2 * (range.position - previousEnd)
                                                          : 2 * (previousEnd - range.position) - 1;
    PutNumber(out, (zigzag << 1) | (i == 0 || range.beginsWrite ? 1 : 0));
    PutNumber(out, range.bytes.size());
    out.insert(out.end(), range.bytes.begin(), range.bytes.end());
    previousEnd = range.position + range.bytes.size();
  }
  for (const Piece& piece : Pieces(journal)) {
    Bytes written;
    // Each range's written bytes must be as many as its saved bytes, because offsets into one
    // index the other. The journal's own checks field is not used.
    for (const At& at : piece) written.push_back(journal.ranges[at.range].written[at.offset]);
    const Bytes check = CheckOf(written);
    out.insert(out.end(), check.begin(), check.end());
  }
  // The CRC is computed before its four bytes are appended, so it covers all that precedes it.
  PutLittle(out, Crc(out.data(), out.size()), 4);
  return out;
}

}  // namespace model
