#include "patch/journal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "base/text.h"
#include "host/host.h"
#include "patch/crc32.h"

namespace {

constexpr size_t kBlock = 1024 * 1024;
constexpr uint32_t kRangeHeadSize = 16;  // position, length
constexpr uint32_t kTailSize = 4;        // the CRC-32

uint64_t LittleAt(const uint8_t* p, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// Appends to a file in large writes, keeping the CRC-32 of what it wrote
// (taken a whole block at a time, not field by field). Its buffer is taken
// uncleared: only what is put into it is ever touched.
class BlockWriter {
 public:
  explicit BlockWriter(ByteFile& file) : file_(file), buffer_(new uint8_t[kBlock + kTailSize]) {}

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
      const size_t part = std::min(n, kBlock - used_);
      fill(buffer_.get() + used_, part);
      used_ += part;
      n -= part;
      if (used_ == kBlock) Drain();
    }
  }
  void PutNumber(uint64_t value, int bytes) {
    uint8_t field[8];
    for (int i = 0; i < bytes; ++i) field[i] = static_cast<uint8_t>(value >> (8 * i));
    Put(field, static_cast<size_t>(bytes));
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

// Reads a file from its start in large reads, keeping the CRC-32 of what it
// handed out; short of bytes, it says so rather than raising.
class BlockReader {
 public:
  BlockReader(ByteFile& file, ReadObserver* observer) : file_(file), observer_(observer) {
    total_ = file.FileSize();
    file.SeekTo(0);
  }

  // Fills n bytes, or false at the end of the file.
  bool Take(uint8_t* bytes, size_t n) {
    while (n > 0) {
      if (begin_ == buffer_.size() && !Refill()) return false;
      const size_t part = std::min(n, buffer_.size() - begin_);
      if (bytes != nullptr) {
        std::memcpy(bytes, buffer_.data() + begin_, part);
        bytes += part;
      }
      crc_ = Crc32Update(crc_, buffer_.data() + begin_, part);
      begin_ += part;
      n -= part;
    }
    return true;
  }
  // Hands out up to n bytes as they stand in the buffer; empty at the end.
  size_t TakeSome(size_t n, const uint8_t*& bytes) {
    if (begin_ == buffer_.size() && !Refill()) return 0;
    const size_t part = std::min(n, buffer_.size() - begin_);
    bytes = buffer_.data() + begin_;
    crc_ = Crc32Update(crc_, bytes, part);
    begin_ += part;
    return part;
  }
  uint32_t Crc() const { return Crc32Final(crc_); }
  bool AtEnd() { return begin_ == buffer_.size() && !Refill(); }

 private:
  bool Refill() {
    buffer_.resize(kBlock);
    const uint32_t got = file_.ReadCounted(buffer_.data(), static_cast<uint32_t>(kBlock));
    buffer_.resize(got);
    begin_ = 0;
    done_ += got;
    if (observer_ != nullptr && got != 0) observer_->ShowReadProgress(done_, total_);
    return got != 0;
  }

  ByteFile& file_;
  ReadObserver* observer_;
  ByteList buffer_;
  size_t begin_ = 0;
  uint64_t done_ = 0;
  uint64_t total_ = 0;
  uint32_t crc_ = kCrc32Initial;
};

struct JournalHead {
  uint64_t Length;  // the file's length to put back
  uint64_t Ranges;
};

// The head of a journal, read from its start; false when it is not one.
bool ReadHead(BlockReader& reader, JournalHead& head) {
  uint8_t bytes[kJournalHeadSize];
  if (!reader.Take(bytes, sizeof bytes)) return false;
  if (std::memcmp(bytes, kJournalMagic, sizeof kJournalMagic) != 0) return false;
  if (LittleAt(bytes + 8, 2) != kJournalVersion || LittleAt(bytes + 10, 2) != 0 ||
      LittleAt(bytes + 12, 4) != 0) {
    return false;
  }
  head.Length = LittleAt(bytes + 16, 8);
  head.Ranges = LittleAt(bytes + 24, 8);
  return true;
}

bool ReadRange(BlockReader& reader, const JournalHead& head, uint64_t& position, uint64_t& length) {
  uint8_t bytes[kRangeHeadSize];
  if (!reader.Take(bytes, sizeof bytes)) return false;
  position = LittleAt(bytes, 8);
  length = LittleAt(bytes + 8, 8);
  // Every saved range lies inside the file as it was.
  return position <= head.Length && length <= head.Length - position;
}

// True when the journal is whole: its head, its ranges inside the file's old
// length, its CRC-32, and nothing after it.
bool IsComplete(ByteFile& journal, ReadObserver* observer) {
  BlockReader reader(journal, observer);
  JournalHead head;
  if (!ReadHead(reader, head)) return false;
  for (uint64_t i = 0; i < head.Ranges; ++i) {
    uint64_t position;
    uint64_t length;
    if (!ReadRange(reader, head, position, length)) return false;
    while (length > 0) {
      const size_t part = static_cast<size_t>(std::min<uint64_t>(length, kBlock));
      if (!reader.Take(nullptr, part)) return false;
      length -= part;
    }
  }
  const uint32_t crc = reader.Crc();
  uint8_t tail[kTailSize];
  if (!reader.Take(tail, sizeof tail)) return false;
  return LittleAt(tail, 4) == crc && reader.AtEnd();
}

// Writes a complete journal's ranges back into the file, gives it its old
// length and puts it on the disk.
void PlayBackInto(ByteFile& journal, ByteFile& original, ReadObserver* observer) {
  BlockReader reader(journal, observer);
  JournalHead head{};
  ReadHead(reader, head);
  for (uint64_t i = 0; i < head.Ranges; ++i) {
    uint64_t position = 0;
    uint64_t length = 0;
    ReadRange(reader, head, position, length);
    original.SeekTo(position);
    while (length > 0) {
      const uint8_t* bytes = nullptr;
      const size_t part =
          reader.TakeSome(static_cast<size_t>(std::min<uint64_t>(length, kBlock)), bytes);
      original.WriteExact(bytes, static_cast<uint32_t>(part));
      length -= part;
    }
  }
  original.SetFileSize(head.Length);
  original.Flush();
}

}  // namespace

constexpr std::string_view kJournalSuffix = "_journal";

Text JournalName(const Text& originalPath) {
  return Joined({originalPath, kJournalSuffix});
}

bool IsJournalFile(const Text& path) {
  const std::string_view magic(kJournalMagic, sizeof kJournalMagic);
  return path.ends_with(kJournalSuffix) && LoadFileStart(path, magic.size()) == magic;
}

Text JournalCopyName(const Text& originalPath) {
  return Joined({originalPath, "_backup~"});
}

Journal::Journal(Text originalPath)
    : originalPath_(std::move(originalPath)),
      path_(JournalName(originalPath_)),
      wayOut_(&TakeWayOut, this) {}

Journal::~Journal() {
  // An operation that stopped before writing leaves no journal.
  if (!saved_ && file_.IsOpen()) {
    file_.CloseQuietly();
    RemoveFile(path_);
  }
}

bool Journal::Create() {
  file_.BindName(path_);
  if (file_.TryOpen(ByteFile::OpenMode::CreateNewHidden) != 0) return false;
  wayOut_.Arm();
  return true;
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
  constexpr uint32_t kJoinGap = 16;
  List<ByteRange> ranges;
  ranges.reserve(plan.Windows().size());
  for (const PlannedWindow& window : plan.Windows()) {
    plan.ForEachCovered(window, kJoinGap, [&](uint32_t begin, uint32_t end) {
      ranges.push_back(ByteRange{begin, end - begin});
    });
  }
  return RangesToSave(ranges, length, plan.NewSize());
}

void Journal::Save(ByteFile& original, const WritePlan& plan) {
  SaveRanges(original, RangesToSave(plan, original.FileSize()));
}

void Journal::Save(ByteFile& original, const List<ByteRange>& ranges, uint64_t newLength) {
  SaveRanges(original, RangesToSave(ranges, original.FileSize(), newLength));
}

void Journal::SaveRanges(ByteFile& original, const List<ByteRange>& saved) {
  const uint64_t length = original.FileSize();

  BlockWriter writer(file_);
  writer.Put(reinterpret_cast<const uint8_t*>(kJournalMagic), sizeof kJournalMagic);
  writer.PutNumber(kJournalVersion, 2);
  writer.PutNumber(0, 2);  // flags
  writer.PutNumber(0, 4);  // reserved
  writer.PutNumber(length, 8);
  writer.PutNumber(saved.size(), 8);
  // Ranges a little apart are read in one piece: a call to the system costs
  // more than reading the bytes between them (under Wine, microseconds).
  constexpr uint64_t kSpan = 256 * 1024;
  constexpr uint64_t kGap = 16 * 1024;
  std::unique_ptr<uint8_t[]> span;
  for (size_t i = 0; i < saved.size();) {
    const uint64_t begin = saved[i].Position;
    uint64_t end = begin + saved[i].Length;
    size_t next = i + 1;
    while (next < saved.size() && saved[next].Position >= end &&
           saved[next].Position - end <= kGap &&
           saved[next].Position + saved[next].Length - begin <= kSpan) {
      end = saved[next].Position + saved[next].Length;
      ++next;
    }
    original.SeekTo(begin);
    if (next == i + 1) {
      writer.PutNumber(begin, 8);
      writer.PutNumber(saved[i].Length, 8);
      // Read straight into the journal's buffer.
      writer.PutFrom(static_cast<size_t>(saved[i].Length), [&original](uint8_t* into, size_t part) {
        original.ReadExact(into, static_cast<uint32_t>(part));
      });
    } else {
      if (!span) span.reset(new uint8_t[kSpan]);
      original.ReadExact(span.get(), static_cast<uint32_t>(end - begin));
      for (; i < next; ++i) {
        writer.PutNumber(saved[i].Position, 8);
        writer.PutNumber(saved[i].Length, 8);
        writer.Put(span.get() + (saved[i].Position - begin), static_cast<size_t>(saved[i].Length));
      }
    }
    i = next;
  }
  writer.Seal();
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
  RemoveFile(path_);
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
  RemoveFile(journal.path_);
}

Recovery RecoverFile(const Text& originalPath, ReadObserver* observer) {
  // A backup is written under this name and then renamed: one that stands
  // here was cut short.
  RemoveFile(JournalCopyName(originalPath));
  const Text name = JournalName(originalPath);
  if (!IsExistingFile(name)) return Recovery::None;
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
  if (!IsComplete(journal, observer)) {
    journal.CloseByteFile();
    RemoveFile(name);
    return Recovery::Discarded;
  }
  ByteFile original;
  original.BindName(originalPath);
  original.OpenExisting();
  const CloseOnWayOut closeOriginal(original);
  PlayBackInto(journal, original, observer);
  original.CloseByteFile();
  journal.CloseByteFile();
  RemoveFile(name);
  return Recovery::Restored;
}
