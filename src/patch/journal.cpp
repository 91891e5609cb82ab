#include "patch/journal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "base/byte_order.h"
#include "base/text.h"
#include "host/host.h"
#include "patch/crc32.h"
#include "patch/file_scan.h"

namespace {

constexpr uint32_t kTailSize = 4;  // the CRC-32

// Appends to a file in large writes, keeping the CRC-32 of what it wrote
// (taken a whole block at a time, not field by field). Its buffer is taken
// uncleared: only what is put into it is ever touched.
class BlockWriter {
 public:
  explicit BlockWriter(ByteFile& file)
      : file_(file), buffer_(new uint8_t[kFilePiece + kTailSize]) {}

  void Put(const uint8_t* bytes, size_t n) {
    PutFrom(n, [&bytes](uint8_t* into, size_t part) {
      std::memcpy(into, bytes, part);
      bytes += part;
    });
  }
  // Puts n bytes that fill(into, part) writes straight into the buffer, part
  // by part.
  template <class Fill>
  void PutFrom(size_t n, Fill fill) {
    while (n > 0) {
      const size_t part = std::min(n, kFilePiece - used_);
      fill(buffer_.get() + used_, part);
      used_ += part;
      n -= part;
      if (used_ == kFilePiece) Drain();
    }
  }
  // LEB128: seven bits a byte, the lowest first, the top bit set on all but the last.
  void PutVarNumber(uint64_t value) {
    uint8_t field[10];
    int n = 0;
    for (; value >= 0x80; value >>= 7) field[n++] = static_cast<uint8_t>(value | 0x80);
    field[n++] = static_cast<uint8_t>(value);
    Put(field, static_cast<size_t>(n));
  }
  // The CRC of everything before it, then all of it to the file.
  void Seal() {
    const uint32_t crc = Crc32Final(Crc32Update(crc_, buffer_.get(), used_));
    for (int i = 0; i < 4; ++i) buffer_[used_++] = static_cast<uint8_t>(crc >> (8 * i));
    Write();
  }

 private:
  void Drain() {
    crc_ = Crc32Update(crc_, buffer_.get(), used_);
    Write();
  }
  void Write() {
    if (used_ != 0) file_.WriteExact(buffer_.get(), static_cast<uint32_t>(used_));
    used_ = 0;
  }

  ByteFile& file_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t used_ = 0;
  uint32_t crc_ = kCrc32Initial;
};

// Reads a file from its start, piece by piece, keeping the CRC-32 of what
// it handed out; short of bytes, it says so rather than raising.
class BlockReader {
 public:
  BlockReader(ByteFile& file, ReadObserver* observer) : scan_(file, 0, kToFileEnd, observer) {}

  // Fills n bytes, or false at the end of the file.
  bool Take(uint8_t* bytes, size_t n) {
    while (n > 0) {
      if (begin_ == scan_.Size() && !Refill()) return false;
      const size_t part = std::min(n, scan_.Size() - begin_);
      if (bytes != nullptr) {
        std::memcpy(bytes, scan_.Bytes() + begin_, part);
        bytes += part;
      }
      crc_ = Crc32Update(crc_, scan_.Bytes() + begin_, part);
      begin_ += part;
      n -= part;
    }
    return true;
  }
  // Hands out up to n bytes as they stand in the buffer; empty at the end.
  size_t TakeSome(size_t n, const uint8_t*& bytes) {
    if (begin_ == scan_.Size() && !Refill()) return 0;
    const size_t part = std::min(n, scan_.Size() - begin_);
    bytes = scan_.Bytes() + begin_;
    crc_ = Crc32Update(crc_, bytes, part);
    begin_ += part;
    return part;
  }
  uint32_t Crc() const { return Crc32Final(crc_); }
  uint64_t Size() const { return scan_.Total(); }
  bool AtEnd() { return begin_ == scan_.Size() && !Refill(); }

 private:
  bool Refill() {
    begin_ = 0;
    return scan_.Next();
  }

  FileScan scan_;
  size_t begin_ = 0;
  uint32_t crc_ = kCrc32Initial;
};

// Version 1: magic, version, flags, reserved, the file's length, the range
// count; a range is its position and length, then its bytes.
constexpr uint16_t kVersion1 = 1;
constexpr uint32_t kHeadSize1 = 32;
constexpr uint32_t kRangeHeadSize1 = 16;
// Version 2: magic, version, flags, sector size, the old, grown and final
// lengths, the range count, the name count; then the names, the ranges, the
// checks of what they receive.
constexpr uint32_t kHeadSize2 = 52;
// The flag of a journal written before anything of the file is: it only
// names the files being made beside it.
constexpr uint16_t kPrepared = 1;
constexpr uint64_t kLargestLength = (uint64_t{1} << 63) - 1;
// A range costs two numbers of a byte or more: stretches closer than that are one.
constexpr uint32_t kJoinGap = 2;
constexpr size_t kLongestName = 4096;

// Cuts what a journal's groups of ranges receive into its checked pieces:
// the bytes of one group that lie in one sector, on one side of the final
// length. A piece's check is its bytes when they are at most 4, else their
// CRC-32. The writer and the readers share it: as a piece closes, its check
// is appended to the checks (writing), compared with the one there
// (reading with the file), or only counted.
class CheckPieces {
 public:
  enum class Mode : uint8_t { Count, Write, Compare };

  CheckPieces(uint64_t finalLength, Mode mode, ByteList* checks)
      : final_(finalLength), checks_(checks), mode_(mode) {}

  // Where the part of the bytes from position to end that lies in one piece
  // ends, below limit when position is; opens that piece when the bytes
  // start another than the one open, closing that one.
  [[gnu::noinline]] uint64_t Begin(uint64_t position, uint64_t end, uint64_t limit) {
    // Another sector, or the other side of the final length.
    if (!open_ || (position ^ start_) >= kJournalSector ||
        (position >= final_) != (start_ >= final_)) {
      Close();
      open_ = true;
      start_ = position;
      count_ = 0;
      crc_ = kCrc32Initial;
    }
    uint64_t pieceEnd = (position | (kJournalSector - 1)) + 1;  // the sector's end
    if (position < final_ && final_ < pieceEnd) pieceEnd = final_;
    pieceEnd = std::min(end, pieceEnd);
    return position < limit && pieceEnd > limit ? limit : pieceEnd;
  }
  // n more bytes of the open piece; counted only, when bytes is null.
  [[gnu::noinline]] void Add(const uint8_t* bytes, uint64_t n) {
    if (bytes != nullptr) {
      for (uint64_t i = 0; count_ + i < 4 && i < n; ++i) first_[count_ + i] = bytes[i];
      crc_ = Crc32Update(crc_, bytes, static_cast<size_t>(n));
    }
    count_ += n;
  }
  // A group ends: its last piece with it.
  [[gnu::noinline]] void Close() {
    if (!open_) return;
    open_ = false;
    const size_t size = count_ <= 4 ? static_cast<size_t>(count_) : 4;
    uint8_t check[4];
    const uint32_t crc = Crc32Final(crc_);
    for (size_t i = 0; i < size; ++i) {
      check[i] = count_ <= 4 ? first_[i] : static_cast<uint8_t>(crc >> (8 * i));
    }
    if (mode_ == Mode::Write) {
      checks_->resize(static_cast<size_t>(size_ + size));
      std::memcpy(checks_->data() + size_, check, size);
    } else if (mode_ == Mode::Compare) {
      const bool written = !Outside && std::memcmp(check, checks_->data() + size_, size) == 0;
      Fits = Fits && (!Inside || Saved || written);
    }
    size_ += size;
    Saved = true;
    Inside = Outside = false;
  }
  // The size of the checks closed so far.
  uint64_t Size() const { return size_; }

  // What a reader with the file has found of the open piece: every byte of
  // it below the file's length the saved one, bytes below that length,
  // bytes past it; and whether every closed piece fits.
  bool Saved = true;
  bool Inside = false;
  bool Outside = false;
  bool Fits = true;

 private:
  uint64_t final_;
  ByteList* checks_;
  Mode mode_;
  bool open_ = false;
  uint64_t start_ = 0;  // where the open piece starts
  uint64_t count_ = 0;
  uint64_t size_ = 0;
  uint32_t crc_ = kCrc32Initial;
  uint8_t first_[4] = {};
};

// What the head of a journal says, of either version.
struct JournalHead {
  uint16_t Version = 0;
  bool Prepared = false;
  uint64_t Length = 0;  // the file's length to put back
  uint64_t Grown = 0;
  uint64_t Final = 0;
  uint64_t Ranges = 0;
  bool NamesCopy = false;  // it names the backup's working name asked for
};

uint64_t Least(const JournalHead& head) {
  return std::min(std::min(head.Length, head.Grown), head.Final);
}

uint64_t Most(const JournalHead& head) {
  return std::max(std::max(head.Length, head.Grown), head.Final);
}

bool TakeNumber(BlockReader& reader, uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    uint8_t byte;
    if (!reader.Take(&byte, 1)) return false;
    if (shift == 63 && byte > 1) return false;
    value |= uint64_t{byte & 0x7Fu} << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

// The head of a journal, read from its start; false when it is not one, or
// says what cannot be: lengths past 2^63, more ranges or names than the
// journal's size holds.
bool ReadHead(BlockReader& reader, JournalHead& head, std::string_view copyName = {}) {
  uint8_t bytes[kHeadSize2];
  if (!reader.Take(bytes, kHeadSize1)) return false;
  if (std::memcmp(bytes, kJournalMagic, sizeof kJournalMagic) != 0) return false;
  head.Version = static_cast<uint16_t>(ReadU16LE(bytes + 8));
  const uint32_t flags = ReadU16LE(bytes + 10);
  const uint64_t size = reader.Size();
  if (head.Version == kVersion1) {
    head.Length = head.Grown = head.Final = ReadU64LE(bytes + 16);
    head.Ranges = ReadU64LE(bytes + 24);
    return flags == 0 && ReadU32LE(bytes + 12) == 0 && head.Length <= kLargestLength &&
           head.Ranges <= size / kRangeHeadSize1;
  }
  if (head.Version != kJournalVersion || (flags & ~uint32_t{kPrepared}) != 0 ||
      ReadU32LE(bytes + 12) != kJournalSector ||
      !reader.Take(bytes + kHeadSize1, kHeadSize2 - kHeadSize1)) {
    return false;
  }
  head.Prepared = flags != 0;
  head.Length = ReadU64LE(bytes + 16);
  head.Grown = ReadU64LE(bytes + 24);
  head.Final = ReadU64LE(bytes + 32);
  head.Ranges = ReadU64LE(bytes + 40);
  const uint64_t names = ReadU32LE(bytes + 48);
  if (Most(head) > kLargestLength || head.Ranges > size / 2 || names > size) {
    return false;
  }
  for (uint64_t i = 0; i < names; ++i) {
    uint64_t length;
    if (!TakeNumber(reader, length) || length > kLongestName) return false;
    uint8_t name[kLongestName];
    if (!reader.Take(name, static_cast<size_t>(length))) return false;
    head.NamesCopy =
        head.NamesCopy || std::string_view(reinterpret_cast<const char*>(name), length) == copyName;
  }
  return true;
}

// One saved range as the journal gives it.
struct Saved {
  uint64_t Position = 0;
  uint64_t Length = 0;
  bool StartsGroup = true;
};

// Reads the ranges of a journal in order, after its head; false when the
// next one is missing or lies outside the file as it was.
class RangeReader {
 public:
  RangeReader(BlockReader& reader, const JournalHead& head) : reader_(reader), head_(head) {}

  bool Next(Saved& range) {
    if (head_.Version == kVersion1) {
      uint8_t bytes[kRangeHeadSize1];
      if (!reader_.Take(bytes, sizeof bytes)) return false;
      range.Position = ReadU64LE(bytes);
      range.Length = ReadU64LE(bytes + 8);
    } else {
      uint64_t step;
      if (!TakeNumber(reader_, step) || !TakeNumber(reader_, range.Length)) return false;
      range.StartsGroup = (step & 1) != 0 || first_;
      // The distance from the last range's end, zigzag: even forward, odd back.
      const uint64_t zigzag = step >> 1;
      // One that lands before the start wraps past 2^63, which the
      // check below refuses as it does one past the old length.
      const uint64_t distance = (zigzag >> 1) + (zigzag & 1);
      range.Position = (zigzag & 1) != 0 ? end_ - distance : end_ + distance;
    }
    first_ = false;
    // Every saved range lies inside the file as it was.
    if (range.Position > head_.Length || range.Length > head_.Length - range.Position) {
      return false;
    }
    end_ = range.Position + range.Length;
    return true;
  }

 private:
  BlockReader& reader_;
  const JournalHead& head_;
  uint64_t end_ = 0;
  bool first_ = true;
};

// Reads a file's bytes at rising positions, in reads of some size.
class FileBytes {
 public:
  explicit FileBytes(ByteFile& file) : file_(file), length_(file.FileSize()) {}

  uint64_t Length() const { return length_; }
  // n bytes at position, inside the file; reads on to about want when it must read.
  const uint8_t* At(uint64_t position, size_t n, uint64_t want) {
    if (position < start_ || position + n > start_ + bytes_.size()) {
      constexpr uint64_t kLeast = 16 * 1024;
      uint64_t end = std::min(std::max(want, position + kLeast), position + kFilePiece);
      if (end > length_) end = length_;
      bytes_.resize(static_cast<size_t>(end - position));
      file_.SeekTo(position);
      file_.ReadExact(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
      start_ = position;
    }
    return bytes_.data() + (position - start_);
  }

 private:
  ByteFile& file_;
  uint64_t length_;
  ByteList bytes_;
  uint64_t start_ = 0;
};

// Goes through a journal's ranges after its head, piece by piece. Without a
// file it only adds up the size of the checks; with one (and the checks) it
// tells whether the file fits: in each checked piece below the file's
// length, the saved bytes or what the apply was to write there (a piece the
// length cuts through, the saved bytes). False when a range is missing or
// lies outside the old file.
bool WalkPieces(BlockReader& reader, const JournalHead& head, FileBytes* file,
                CheckPieces& pieces) {
  RangeReader ranges(reader, head);
  const uint64_t length = file != nullptr ? file->Length() : 0;
  for (uint64_t i = 0; i < head.Ranges; ++i) {
    Saved range;
    if (!ranges.Next(range)) return false;
    if (range.StartsGroup) pieces.Close();
    const uint64_t end = range.Position + range.Length;
    for (uint64_t at = range.Position; at < end;) {
      const uint64_t partEnd = pieces.Begin(at, end, length);
      const auto part = static_cast<size_t>(partEnd - at);
      uint8_t before[kJournalSector];
      if (!reader.Take(before, part)) return false;
      const uint8_t* now = nullptr;
      if (at < length) {
        now = file->At(at, part, end);
        pieces.Saved = pieces.Saved && std::memcmp(before, now, part) == 0;
        pieces.Inside = true;
      } else {
        pieces.Outside = true;
      }
      pieces.Add(now, part);
      at = partEnd;
    }
  }
  pieces.Close();
  return true;
}

// Reads a journal from its start. Without the file: true when the journal
// is whole (its head, its ranges inside the file's old length, the checks
// they need, its CRC-32, and nothing after it), the checks kept for the
// read with the file. With it: whether every checked piece fits as
// WalkPieces takes it.
bool ReadJournal(ByteFile& journal, ReadObserver* observer, std::string_view copyName,
                 JournalHead& head, ByteList& checks, FileBytes* file) {
  BlockReader reader(journal, observer);
  if (!ReadHead(reader, head, copyName)) return false;
  CheckPieces pieces(
      head.Final, file != nullptr ? CheckPieces::Mode::Compare : CheckPieces::Mode::Count, &checks);
  if (!WalkPieces(reader, head, file, pieces) && file == nullptr) return false;
  if (file != nullptr) return pieces.Fits;
  const uint64_t checkSize = head.Version == kVersion1 ? 0 : pieces.Size();
  if (checkSize > reader.Size()) return false;
  checks.resize(static_cast<size_t>(checkSize));
  if (!reader.Take(checks.data(), checks.size())) return false;
  const uint32_t crc = reader.Crc();
  uint8_t tail[kTailSize];
  if (!reader.Take(tail, sizeof tail)) return false;
  return ReadU32LE(tail) == crc && reader.AtEnd();
}

// Whether the file is one that the journal's apply, cut off or stopped by a
// power cut, can have left: a length between the smallest and the largest
// of the journal's three, and every checked piece fitting.
bool Fits(ByteFile& journal, ByteFile& original, JournalHead& head, ByteList& checks,
          std::string_view copyName, ReadObserver* observer) {
  FileBytes file(original);
  if (file.Length() < Least(head) || file.Length() > Most(head)) return false;
  return ReadJournal(journal, observer, copyName, head, checks, &file);
}

// Writes a complete journal's ranges back into the file, gives it its old
// length and puts it on the disk. Ranges close together go back in one
// write, with the file's bytes between them as they stand: so the ranges
// of one sector always go back together, and a playback cut short leaves
// each checked piece saved or as it was, for the next one to fit.
void PlayBackInto(ByteFile& journal, ByteFile& original, ReadObserver* observer) {
  BlockReader reader(journal, observer);
  JournalHead head;
  ReadHead(reader, head);
  RangeReader ranges(reader, head);
  constexpr uint64_t kGap = 16 * 1024;
  constexpr uint64_t kSpan = 256 * 1024;
  uint64_t length = original.FileSize();  // as far as the bytes between may be read
  ByteList span;
  uint64_t start = 0;
  const auto flush = [&] {
    if (span.empty()) return;
    original.SeekTo(start);
    original.WriteExact(span.data(), static_cast<uint32_t>(span.size()));
    length = std::max(length, start + span.size());
    span.clear();
  };
  Saved range;
  for (uint64_t i = 0, left = 0; i < head.Ranges || left > 0;) {
    // A range of more than a block (only version 1 saves one) goes block by block.
    if (left == 0) {
      ranges.Next(range);
      ++i;
      left = range.Length;
    }
    const uint64_t position = range.Position + range.Length - left;
    const auto size = static_cast<size_t>(std::min<uint64_t>(left, kFilePiece));
    left -= size;
    const uint64_t spanEnd = start + span.size();
    if (!span.empty() &&
        (position < spanEnd || ((position - spanEnd > kGap || position + size - start > kSpan) &&
                                (position ^ (spanEnd - 1)) >= kJournalSector))) {
      flush();
    }
    if (span.empty()) start = position;
    // The bytes between, as the file holds them (none past its end).
    const uint64_t from = start + span.size();
    span.resize(static_cast<size_t>(position + size - start));
    if (from < position && from < length) {
      original.SeekTo(from);
      original.ReadExact(span.data() + (from - start),
                         static_cast<uint32_t>(std::min(position, length) - from));
    }
    reader.Take(span.data() + (position - start), size);
  }
  flush();
  original.SetFileSize(head.Length);
  original.Flush();
}

// The head of a version-2 journal and the name of the file being made, if any.
void PutHead(BlockWriter& writer, uint16_t flags, uint64_t length, uint64_t grown, uint64_t final,
             uint64_t ranges, const Text& made) {
  uint8_t head[kHeadSize2];
  std::memcpy(head, kJournalMagic, sizeof kJournalMagic);
  WriteU16LE(head + 8, kJournalVersion);
  WriteU16LE(head + 10, flags);
  WriteU32LE(head + 12, kJournalSector);
  WriteU64LE(head + 16, length);
  WriteU64LE(head + 24, grown);
  WriteU64LE(head + 32, final);
  WriteU64LE(head + 40, ranges);
  WriteU32LE(head + 48, made.empty() ? 0 : 1);
  writer.Put(head, sizeof head);
  if (!made.empty()) {
    writer.PutVarNumber(made.size());
    writer.Put(reinterpret_cast<const uint8_t*>(made.data()), made.size());
  }
}

// Writes a version-2 journal from its start: the head, then the ranges as
// they come with what each receives, then the checks and the CRC-32.
class JournalWriter {
 public:
  JournalWriter(ByteFile& file, uint16_t flags, uint64_t length, uint64_t grown, uint64_t final,
                uint64_t ranges, const Text& made)
      : writer_(file), pieces_(final, CheckPieces::Mode::Write, &checks_) {
    file.SeekTo(0);
    PutHead(writer_, flags, length, grown, final, ranges, made);
  }

  // n bytes at position, as they are and as the apply leaves them; the
  // first range of a write starts one.
  void Put(uint64_t position, size_t n, bool startsWrite, const uint8_t* before,
           const uint8_t* after) {
    if (startsWrite) pieces_.Close();
    // The distance from the last range's end, zigzag: even forward, odd back.
    const uint64_t zigzag = position >= end_ ? (position - end_) * 2 : (end_ - position) * 2 - 1;
    writer_.PutVarNumber(zigzag * 2 + (startsWrite ? 1 : 0));
    writer_.PutVarNumber(n);
    writer_.Put(before, n);
    end_ = position + n;
    for (const uint64_t end = position + n; position < end;) {
      const uint64_t partEnd = pieces_.Begin(position, end, 0);
      pieces_.Add(after, partEnd - position);
      after += partEnd - position;
      position = partEnd;
    }
  }
  // Saves n bytes of the file at position, one write, as ranges of a block
  // at most; what they receive comes from written (the range of that
  // index), or is what they hold when there is none (never written).
  void PutFromFile(ByteFile& original, uint64_t position, uint64_t n, WrittenBytes* written,
                   size_t index) {
    FileScan scan(original, position, n, nullptr, FileScan::End::Exact);
    while (scan.Next()) {
      const size_t part = scan.Size();
      const uint64_t done = scan.At() - position;
      const uint8_t* now = scan.Bytes();
      if (written != nullptr) {
        After.resize(part);
        written->Fill(index, done, After.data(), part);
        now = After.data();
      }
      Put(scan.At(), part, done == 0, scan.Bytes(), now);
    }
  }
  void Seal() {
    pieces_.Close();
    writer_.Put(checks_.data(), checks_.size());
    writer_.Seal();
  }

  // Room for what a range holds before and after.
  ByteList Before;
  ByteList After;

 private:
  BlockWriter writer_;
  ByteList checks_;
  CheckPieces pieces_;
  uint64_t end_ = 0;
};

// The ranges that n bytes are saved as: a block each, the rest in the last.
uint64_t PartsOf(uint64_t n) {
  return (n + kFilePiece - 1) / kFilePiece;
}

// A covered stretch handed on through a pointer, so that every walk over a
// plan's windows shares one copy of ForEachCovered.
class Stretch {
 public:
  template <class Add>
  explicit Stretch(const Add& add)
      : add_([](const void* to, uint32_t begin, uint32_t end) {
          (*static_cast<const Add*>(to))(begin, end);
        }),
        to_(&add) {}
  void operator()(uint32_t begin, uint32_t end) const { add_(to_, begin, end); }

 private:
  void (*add_)(const void*, uint32_t, uint32_t);
  const void* to_;
};

// Removes a journal (or a file it named) and puts the folder on the disk.
void RemoveNamed(const Text& path) {
  RemoveFile(path);
  FlushFolder(DirectoryPart(path));
}

bool IsOwnJournalStart(std::string_view start, uint64_t size, bool hidden) {
  const std::string_view magic(kJournalMagic, sizeof kJournalMagic);
  if (size == 0) return hidden;
  return !start.empty() && magic.starts_with(start.substr(0, magic.size())) &&
         (start.size() >= magic.size() || size == start.size());
}

}  // namespace

constexpr std::string_view kJournalSuffix = "_journal";

Text JournalName(const Text& originalPath) {
  return Joined(originalPath, kJournalSuffix);
}

bool IsJournalFile(const Text& path) {
  const std::string_view magic(kJournalMagic, sizeof kJournalMagic);
  return path.ends_with(kJournalSuffix) && LoadFileStart(path, magic.size()) == magic;
}

Text JournalCopyName(const Text& originalPath) {
  return Joined(originalPath, "_tslkbk~");
}

namespace {

// IsForeignJournal, of the journal's own name.
bool IsForeignJournalNamed(const Text& name) {
  if (!IsExistingFile(name)) return false;
  const uint64_t size = NamedFileSize(name);
  const Text start = LoadFileStart(name, sizeof kJournalMagic);
  // Unreadable: held by an apply under way, say; RecoverFile tells.
  if (size != 0 && start.empty()) return false;
  return !IsOwnJournalStart(start, size, IsHiddenFile(name));
}

}  // namespace

bool IsForeignJournal(const Text& originalPath) {
  return IsForeignJournalNamed(JournalName(originalPath));
}

Journal::Journal(Text originalPath)
    : originalPath_(std::move(originalPath)),
      path_(JournalName(originalPath_)),
      wayOut_(&TakeWayOut, this) {}

Journal::~Journal() {
  // An operation that stopped before writing leaves no journal.
  if (!saved_ && file_.IsOpen()) {
    file_.CloseQuietly();
    RemoveNamed(path_);
  }
}

bool Journal::Create() {
  file_.BindName(path_);
  if (file_.TryOpen(ByteFile::OpenMode::CreateNewHidden) != 0) return false;
  FlushFolder(DirectoryPart(path_));
  wayOut_.Arm();
  return true;
}

void Journal::Announce(const Text& madePath) {
  madeName_ = NamePart(madePath);
  BlockWriter writer(file_);
  PutHead(writer, kPrepared, 0, 0, 0, 0, madeName_);
  writer.Seal();
  file_.Flush();
}

List<ByteRange> RangesToSave(const List<ByteRange>& ranges, uint64_t length, uint64_t newLength) {
  List<ByteRange> saved;
  saved.reserve(ranges.size() + 1);
  for (const ByteRange& range : ranges) {
    if (range.Position >= length) continue;
    saved.push_back(ByteRange{range.Position, std::min(range.Length, length - range.Position)});
  }
  if (newLength < length) saved.push_back(ByteRange{newLength, length - newLength});
  return saved;
}

List<ByteRange> RangesToSave(const WritePlan& plan, uint64_t length) {
  // Only what the records cover changes; a window's other bytes are written
  // back as they were. Stretches closer than a range's own head are one.
  constexpr uint32_t kUndoJoinGap = 16;
  List<ByteRange> ranges;
  ranges.reserve(plan.Windows().size());
  const auto add = [&](uint32_t begin, uint32_t end) {
    ranges.push_back(ByteRange{begin, end - begin});
  };
  for (const PlannedWindow& window : plan.Windows()) {
    plan.ForEachCovered(window, kUndoJoinGap, Stretch(add));
  }
  return RangesToSave(ranges, length, plan.NewSize());
}

void Journal::Save(ByteFile& original, const WritePlan& plan) {
  const uint64_t length = original.FileSize();
  const uint64_t final = plan.NewSize();
  // Each window's covered stretches inside the old file are one write; then
  // the bytes that a cut removes and no record covers, which the apply
  // never writes. Counted the first time through, saved the second.
  uint64_t count = 0;
  List<ByteRange> cutOff;
  uint64_t cursor = final;
  JournalWriter* journal = nullptr;
  const PlannedWindow* window = nullptr;
  bool first = true;
  const auto each = [&](uint32_t begin, uint32_t stop) {
    if (begin >= length) return;
    const uint64_t end = std::min<uint64_t>(stop, length);
    if (journal == nullptr) {
      ++count;
      if (begin > cursor) cutOff.push_back(ByteRange{cursor, begin - cursor});
      cursor = std::max(cursor, end);
    } else {
      const size_t at = begin - window->Begin;
      journal->Put(begin, static_cast<size_t>(end - begin), first, journal->Before.data() + at,
                   journal->After.data() + at);
      first = false;
    }
  };
  for (const PlannedWindow& planned : plan.Windows()) {
    plan.ForEachCovered(planned, kJoinGap, Stretch(each));
  }
  if (cursor < length) cutOff.push_back(ByteRange{cursor, length - cursor});
  for (const ByteRange& range : cutOff) count += PartsOf(range.Length);

  JournalWriter writer(file_, 0, length, plan.GrownSize(), final, count, madeName_);
  journal = &writer;
  for (const PlannedWindow& planned : plan.Windows()) {
    if (planned.Begin >= length) continue;
    // The window read once: its old bytes, and the same with its records in.
    const auto size = static_cast<size_t>(std::min<uint64_t>(planned.End, length) - planned.Begin);
    ByteList& before = writer.Before;
    before.resize(size);
    original.SeekTo(planned.Begin);
    original.ReadExact(before.data(), static_cast<uint32_t>(size));
    writer.After = before;
    plan.Overlay(planned, planned.Begin, writer.After.data(), size);
    window = &planned;
    first = true;
    plan.ForEachCovered(planned, kJoinGap, Stretch(each));
  }
  for (const ByteRange& range : cutOff) {
    writer.PutFromFile(original, range.Position, range.Length, nullptr, 0);
  }
  writer.Seal();
  Sealed(original);
}

void Journal::Save(ByteFile& original, const List<ByteRange>& ranges, uint64_t newLength,
                   WrittenBytes& written) {
  const uint64_t length = original.FileSize();
  const uint64_t cut = newLength < length ? length - newLength : 0;
  uint64_t grown = length;
  uint64_t count = PartsOf(cut);
  for (const ByteRange& range : ranges) {
    grown = std::max(grown, range.Position + range.Length);
    if (range.Position < length) count += PartsOf(std::min(range.Length, length - range.Position));
  }
  // Each range is a write of its own; the tail that the new length cuts
  // off is never written.
  JournalWriter writer(file_, 0, length, grown, newLength, count, madeName_);
  for (size_t i = 0; i < ranges.size(); ++i) {
    const ByteRange& range = ranges[i];
    if (range.Position >= length) continue;
    writer.PutFromFile(original, range.Position, std::min(range.Length, length - range.Position),
                       &written, i);
  }
  writer.PutFromFile(original, newLength, cut, nullptr, 0);
  writer.Seal();
  Sealed(original);
}

void Journal::Sealed(ByteFile& original) {
  file_.Flush();
  original_ = &original;
  saved_ = true;
  // Most recent, so that it plays back before the original is closed.
  wayOut_.Arm();
}

void Journal::Finish() {
  file_.SetFileSize(0);
  wayOut_.Done();
  saved_ = false;
  file_.CloseQuietly();
  RemoveNamed(path_);
}

void Journal::PlayBack() {
  wayOut_.Done();
  TakeWayOut(this);
}

void Journal::TakeWayOut(void* self) {
  Journal& journal = *static_cast<Journal*>(self);
  if (journal.saved_) {
    // A failure to play it back raises again and leaves the journal, and
    // that raise's own way out closes what this one opened.
    const CloseOnWayOut closeJournal(journal.file_);
    ByteFile reopened;
    const CloseOnWayOut closeReopened(reopened);
    ByteFile* original = journal.original_;
    if (original == nullptr || !original->IsOpen()) {
      // Without the file the journal stays, for the next choice of it.
      reopened.BindName(journal.originalPath_);
      if (reopened.TryOpen(ByteFile::OpenMode::ReadWrite) != 0) {
        journal.file_.CloseQuietly();
        return;
      }
      original = &reopened;
    }
    PlayBackInto(journal.file_, *original, nullptr);
    journal.file_.SetFileSize(0);
    journal.saved_ = false;
  }
  journal.file_.CloseQuietly();
  RemoveNamed(journal.path_);
}

Recovery RecoverFile(const Text& originalPath, ReadObserver* observer) {
  const Text name = JournalName(originalPath);
  if (!IsExistingFile(name)) return Recovery::None;
  // Only a file of ours is ever played back or removed (asked before the
  // read-only attribute may go, which takes the hidden one with it).
  if (IsForeignJournalNamed(name)) return Recovery::Foreign;
  ByteFile journal;
  journal.BindName(name);
  // An apply under way holds its journal for writing and lets nobody else
  // write it: that one is no interrupted apply's, and it is left alone.
  int32_t held = journal.TryOpen(ByteFile::OpenMode::SoleWriter);
  if (held == kIoSharingViolation) return Recovery::InUse;
  // One marked read-only since (all of a folder's files, say) would stay
  // after its play-back, and be played back at every choice again.
  if (held == kIoAccessDenied && MakeWritable(name)) {
    held = journal.TryOpen(ByteFile::OpenMode::SoleWriter);
  }
  if (held != 0) journal.OpenForReading();
  const CloseOnWayOut closeJournal(journal);
  JournalHead head;
  ByteList checks;
  const Text made = JournalCopyName(originalPath);
  if (!ReadJournal(journal, observer, NamePart(made), head, checks, nullptr)) {
    journal.CloseByteFile();
    RemoveNamed(name);
    return Recovery::Discarded;
  }
  // The half-made backup it names is the one file beside it it may remove.
  if (head.NamesCopy && IsExistingFile(made)) RemoveFile(made);
  Recovery recovery = Recovery::Discarded;
  if (!head.Prepared) {
    ByteFile original;
    original.BindName(originalPath);
    original.OpenExisting();
    const CloseOnWayOut closeOriginal(original);
    if (head.Version == kVersion1 ||
        Fits(journal, original, head, checks, NamePart(made), observer)) {
      PlayBackInto(journal, original, observer);
      recovery = Recovery::Restored;
    } else {
      recovery = Recovery::Changed;
    }
    original.CloseByteFile();
  }
  journal.CloseByteFile();
  RemoveNamed(name);
  return recovery;
}
