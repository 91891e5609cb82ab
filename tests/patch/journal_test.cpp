// The rollback journal beside the chosen file: what a journal found there
// does to the file, and that an apply cut short by a failed write leaves the
// file as it was. Journals are encoded here from the layout the write-up
// gives (docs/rollback-journal.md), not by the code under test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "host/byte_file.h"
#include "host/host.h"
#include "operation_fixture.h"
#include "patch/crc32.h"
#include "patch/journal.h"
#include "patch/operations.h"
#include "patch/record_writer.h"
#include "patch/write_plan.h"
#include "written_bytes.h"

namespace {

struct SavedRange {
  uint64_t position;
  Bytes bytes;
};

void PutLittle(Bytes& out, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A journal as the write-up lays it out; the CRC-32 covers everything before it.
Bytes JournalBytes(uint64_t length, const std::vector<SavedRange>& ranges) {
  Bytes out = BytesOf("TSLKJRNL");
  PutLittle(out, 1, 2);  // version
  PutLittle(out, 0, 2);  // flags
  PutLittle(out, 0, 4);  // reserved
  PutLittle(out, length, 8);
  PutLittle(out, ranges.size(), 8);
  for (const SavedRange& range : ranges) {
    PutLittle(out, range.position, 8);
    PutLittle(out, range.bytes.size(), 8);
    out.insert(out.end(), range.bytes.begin(), range.bytes.end());
  }
  PutLittle(out, Crc32Of(out.data(), out.size()), 4);
  return out;
}

// The same bytes with the CRC-32 made right again after a change.
Bytes Resealed(Bytes journal) {
  journal.resize(journal.size() - 4);
  PutLittle(journal, Crc32Of(journal.data(), journal.size()), 4);
  return journal;
}

// A range of a version-2 journal: its bytes before, and what the apply was
// to write there.
struct Range2 {
  uint64_t position;
  Bytes before;
  Bytes after;
  bool startsGroup = true;  // the first range of one write
};

void PutNumber(Bytes& out, uint64_t value) {
  for (; value >= 0x80; value >>= 7) out.push_back(static_cast<uint8_t>(value | 0x80));
  out.push_back(static_cast<uint8_t>(value));
}

// A version-2 journal as the write-up lays it out, its checks made byte by
// byte: within a group, the bytes in one sector on one side of the final
// length are one piece.
Bytes Journal2(uint64_t length, uint64_t grown, uint64_t final, const std::vector<Range2>& ranges,
               const std::vector<std::string>& names = {}, uint16_t flags = 0) {
  Bytes out = BytesOf("TSLKJRNL");
  PutLittle(out, 2, 2);
  PutLittle(out, flags, 2);
  PutLittle(out, 512, 4);
  PutLittle(out, length, 8);
  PutLittle(out, grown, 8);
  PutLittle(out, final, 8);
  PutLittle(out, ranges.size(), 8);
  PutLittle(out, names.size(), 4);
  for (const std::string& name : names) {
    PutNumber(out, name.size());
    out.insert(out.end(), name.begin(), name.end());
  }
  Bytes checks;
  Bytes piece;
  uint64_t key = 0;
  const auto close = [&] {
    if (piece.size() <= 4) {
      checks.insert(checks.end(), piece.begin(), piece.end());
    } else {
      PutLittle(checks, Crc32Of(piece.data(), piece.size()), 4);
    }
    piece.clear();
  };
  uint64_t end = 0;
  for (const Range2& range : ranges) {
    const int64_t distance = static_cast<int64_t>(range.position) - static_cast<int64_t>(end);
    const uint64_t zigzag = distance >= 0 ? uint64_t(distance) * 2 : uint64_t(-distance) * 2 - 1;
    PutNumber(out, zigzag * 2 + (range.startsGroup ? 1 : 0));
    PutNumber(out, range.before.size());
    out.insert(out.end(), range.before.begin(), range.before.end());
    end = range.position + range.before.size();
    if (range.startsGroup && !piece.empty()) close();
    for (size_t i = 0; i < range.before.size(); ++i) {
      const uint64_t at = range.position + i;
      const uint64_t keyHere = at / 512 * 2 + (at >= final ? 1 : 0);
      if (!piece.empty() && keyHere != key) close();
      key = keyHere;
      piece.push_back(range.after[i]);
    }
  }
  if (!piece.empty()) close();
  out.insert(out.end(), checks.begin(), checks.end());
  PutLittle(out, Crc32Of(out.data(), out.size()), 4);
  return out;
}

Bytes Numbered(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return bytes;
}

Bytes Overwritten(Bytes bytes, size_t at, const Bytes& with) {
  if (bytes.size() < at + with.size()) bytes.resize(at + with.size(), 0);
  std::copy(with.begin(), with.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
  return bytes;
}

Bytes Slice(const Bytes& bytes, size_t at, size_t size) {
  return Bytes(bytes.begin() + static_cast<ptrdiff_t>(at),
               bytes.begin() + static_cast<ptrdiff_t>(at + size));
}

const Bytes kBefore = Numbered(300);
// A file an apply wrote into in part: two windows changed, then it grew.
const Bytes kHalfWritten =
    Overwritten(Overwritten(kBefore, 10, Bytes(20, 'A')), 290, Bytes(40, 'B'));
// What an apply that wrote those windows saved before it began.
const Bytes kJournal = JournalBytes(300, {{10, Slice(kBefore, 10, 20)}, {290, Slice(kBefore, 290, 10)}});

const char* NameOf(Recovery recovery) {
  switch (recovery) {
    case Recovery::None:
      return "None";
    case Recovery::Discarded:
      return "Discarded";
    case Recovery::Restored:
      return "Restored";
    case Recovery::InUse:
      return "InUse";
    case Recovery::Changed:
      return "Changed";
    case Recovery::Foreign:
      return "Foreign";
  }
  return "?";
}

struct RecoveryCase {
  std::string name;
  std::optional<Bytes> journal;  // nothing: no journal beside the file
  Bytes file = kHalfWritten;     // the file as the journal finds it
  Recovery recovery;
  Bytes after;  // the file once the journal was dealt with
  bool leftoverCopy = false;  // a game.dat_backup~ lies beside it
};

std::vector<RecoveryCase> RecoveryCases() {
  std::vector<RecoveryCase> cases = {
      {"complete, the file grown", kJournal, kHalfWritten, Recovery::Restored, kBefore},
      {"complete, nothing written yet", kJournal, kBefore, Recovery::Restored, kBefore},
      {"complete, no ranges: only the length", JournalBytes(5, {}), BytesOf("0123456789"),
       Recovery::Restored, BytesOf("01234")},
      {"complete, a range of no bytes at the end", JournalBytes(3, {{3, {}}}), BytesOf("abcdef"),
       Recovery::Restored, BytesOf("abc")},
      {"no journal", std::nullopt, kHalfWritten, Recovery::None, kHalfWritten},
      {"no journal, a backup cut short beside it", std::nullopt, kHalfWritten, Recovery::None,
       kHalfWritten, true},
      {"complete, a backup cut short beside it", kJournal, kHalfWritten, Recovery::Restored,
       kBefore, true},
      {"empty, as a finished apply leaves it for a moment", Bytes{}, kHalfWritten,
       Recovery::Discarded, kHalfWritten},
      {"a byte after the CRC-32", Join({kJournal, Bytes{0}}), kHalfWritten, Recovery::Discarded,
       kHalfWritten},
      {"a range past the length", JournalBytes(300, {{295, Bytes(6, 'x')}}), kHalfWritten,
       Recovery::Discarded, kHalfWritten},
      {"a range starting past the length", JournalBytes(300, {{301, {}}}), kHalfWritten,
       Recovery::Discarded, kHalfWritten},
      {"a range whose end wraps around", JournalBytes(300, {{2, Bytes(1, 'x')}}), kHalfWritten,
       Recovery::Discarded, kHalfWritten},
      {"more ranges counted than there are", JournalBytes(300, {{10, Slice(kBefore, 10, 20)}}),
       kHalfWritten, Recovery::Discarded, kHalfWritten},
      {"version 3", kJournal, kHalfWritten, Recovery::Discarded, kHalfWritten},
      {"a flag set", kJournal, kHalfWritten, Recovery::Discarded, kHalfWritten},
      {"the reserved field set", kJournal, kHalfWritten, Recovery::Discarded, kHalfWritten},
  };
  // Fields changed after encoding, the CRC-32 made right again.
  const auto change = [&](const std::string& name, size_t at, uint8_t value) {
    for (RecoveryCase& c : cases) {
      if (c.name == name) {
        (*c.journal)[at] = value;
        c.journal = Resealed(*c.journal);
      }
    }
  };
  change("a range whose end wraps around", 32 + 8, 0xFF);  // length 0x...FF01
  for (int i = 1; i < 8; ++i) change("a range whose end wraps around", 32 + 8 + i, 0xFF);
  change("more ranges counted than there are", 24, 2);
  change("version 3", 8, 3);
  change("a flag set", 10, 1);
  change("the reserved field set", 15, 0x80);
  // Cut short anywhere, or one bit wrong anywhere: never played back.
  for (size_t keep = 0; keep < kJournal.size(); keep += 3) {
    cases.push_back({"cut to " + std::to_string(keep) + " bytes", Slice(kJournal, 0, keep),
                     kHalfWritten, Recovery::Discarded, kHalfWritten});
  }
  // Without the magic it is no journal of ours, and stays.
  for (size_t at = 0; at < kJournal.size(); at += 2) {
    Bytes flipped = kJournal;
    flipped[at] ^= static_cast<uint8_t>(1u << (at % 8));
    cases.push_back({"a bit flipped in byte " + std::to_string(at), flipped, kHalfWritten,
                     at < 8 ? Recovery::Foreign : Recovery::Discarded, kHalfWritten});
  }
  return cases;
}

TEST(RecoverFileTest, PlaysBackOnlyACompleteJournalAndRemovesWhatItFinds) {
  for (const RecoveryCase& c : RecoveryCases()) {
    TestFolder folder;
    const std::string original = folder.Write("game.dat", c.file);
    if (c.journal && c.journal->empty()) {
      // Hidden, as an apply makes its journal: on Windows an empty file
      // without the attribute is the player's.
      ByteFile journal;
      journal.BindName(original + "_journal");
      journal.CreateNew(NewFileKind::Hidden);
    } else if (c.journal) {
      folder.Write("game.dat_journal", *c.journal);
    }
    if (c.leftoverCopy) folder.Write("game.dat_backup~", Slice(kBefore, 0, 100));
    EXPECT_STREQ(NameOf(RecoverFile(original, nullptr)), NameOf(c.recovery)) << c.name;
    EXPECT_EQ(ReadFile(original), c.after) << c.name;
    // A game.dat_backup~ is the player's own: no journal names it.
    std::vector<std::string> left = {"game.dat"};
    if (c.leftoverCopy) left.push_back("game.dat_backup~");
    if (c.recovery == Recovery::Foreign) left.push_back("game.dat_journal");
    EXPECT_EQ(folder.Names(), left) << c.name;
  }
}

// A playback cut short (by a crash while the file was being put back) is
// played back again from the start the next time: every range is written
// whole, so whatever part was done, the result is the file as it was.
TEST(RecoverFileTest, APlaybackCutShortPlaysBackAgainToTheSameFile) {
  const Bytes states[] = {
      Overwritten(kHalfWritten, 10, Slice(kBefore, 10, 20)),  // the first range put back
      Overwritten(kBefore, 290, Bytes(40, 'B')),              // both, the length not yet
      kBefore,                                                // all of it, the journal kept
  };
  for (const Bytes& state : states) {
    TestFolder folder;
    const std::string original = folder.Write("game.dat", state);
    folder.Write("game.dat_journal", kJournal);
    EXPECT_EQ(RecoverFile(original, nullptr), Recovery::Restored);
    EXPECT_EQ(ReadFile(original), kBefore);
    EXPECT_EQ(RecoverFile(original, nullptr), Recovery::None);
    EXPECT_EQ(ReadFile(original), kBefore);
  }
}

// The journal the program writes is the one the write-up describes, and an
// apply that stops after any write is undone by it; also when records
// overlap out of order, which gives ranges that overlap.
TEST(JournalTest, WhatItSavesIsTheDocumentedJournalAndUndoesTheWrites) {
  const PatchRecord a = DataOf(10, Bytes(20, 'A'));
  const PatchRecord b = DataOf(290, Bytes(40, 'B'));
  const PatchRecord run = RunOf(12, 3, 'r');  // inside a
  struct Case {
    const char* name;
    std::vector<PatchRecord> records;
    std::optional<Bytes> journal;
  } cases[] = {
      // Only what the records cover is saved; the rest of the window is
      // written back as it was.
      {"in order",
       {a, run, b},
       Journal2(300, 330, 330,
                {{10, Slice(kBefore, 10, 20), Overwritten(Bytes(20, 'A'), 2, Bytes(3, 'r'))},
                 {290, Slice(kBefore, 290, 10), Bytes(10, 'B'), false}})},
      {"overlapping out of order", {a, b, run}, std::nullopt},
  };
  for (const Case& c : cases) {
    TestFolder folder;
    const std::string original = folder.Write("game.dat", kBefore);
    RecordTable table;
    for (const PatchRecord& record : c.records) table.Append(record);
    {
      ByteFile file;
      file.BindName(original);
      file.OpenExisting();
      // One window from 10 to 330, its records' bytes saved as far as they
      // lie inside the file.
      const WritePlan plan(table, file.FileSize());
      ASSERT_EQ(plan.Windows().size(), 1u) << c.name;
      Journal journal(original);
      ASSERT_TRUE(journal.Create()) << c.name;
      journal.Save(file, plan);
      if (c.journal) {
        EXPECT_EQ(ReadFile(original + "_journal"), *c.journal) << c.name;
      }
      WriteRecords(file, plan);
      // The process ends here without a word: the journal stays.
    }
    ASSERT_EQ(ReadFile(original).size(), 330u) << c.name;
    EXPECT_EQ(RecoverFile(original, nullptr), Recovery::Restored) << c.name;
    EXPECT_EQ(ReadFile(original), kBefore) << c.name;
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"game.dat"}) << c.name;
  }
}

// Ranges close together are read from the original in one piece, apart or
// large ones alone, in any order: each range's bytes are its own.
TEST(JournalTest, SavesEachRangesOwnBytesHoweverTheyLie) {
  Bytes before(716800);
  for (size_t i = 0; i < before.size(); ++i)
    before[i] = static_cast<uint8_t>(i * 131 + (i >> 8) * 17 + (i >> 16) * 5);
  const std::vector<ByteRange> ranges = {
      {100, 10},     {300, 50},      // near: one read
      {20000, 8},    {36392, 4},     // far from the last, then exactly the largest gap apart
      {100000, 300000},              // larger than one read
      {400000, 1},   {400101, 2},    // right after it, then near
      {50, 5},                       // back before them all
  };
  constexpr uint64_t kNewLength = 600000;
  // What the writes put there: the bytes before, each one turned over.
  Bytes after = before;
  for (uint8_t& byte : after) byte = static_cast<uint8_t>(~byte);
  std::vector<Range2> expected;
  for (const ByteRange& range : ranges) {
    expected.push_back({range.Position, Slice(before, range.Position, range.Length),
                        Slice(after, range.Position, range.Length)});
  }
  // The tail the new length cuts off is never written: its check is of what it holds.
  const Bytes tail = Slice(before, kNewLength, before.size() - kNewLength);
  expected.push_back({kNewLength, tail, tail});

  TestFolder folder;
  const std::string original = folder.Write("game.dat", before);
  ByteFile file;
  file.BindName(original);
  file.OpenExisting();
  Journal journal(original);
  ASSERT_TRUE(journal.Create());
  const List<ByteRange> list(ranges.data(), ranges.size());
  BytesWritten written(after, list);
  journal.Save(file, list, kNewLength, written);
  EXPECT_EQ(ReadFile(original + "_journal"),
            Journal2(before.size(), before.size(), kNewLength, expected));
  journal.Finish();
  file.CloseByteFile();
}

// An operation that stops before its first write leaves no journal: one
// that returns, and one that raises.
TEST(JournalTest, GoesWhenTheOperationStopsBeforeWriting) {
  TestFolder folder;
  const std::string original = folder.Write("game.dat", kBefore);
  {
    Journal journal(original);
    ASSERT_TRUE(journal.Create());
    EXPECT_TRUE(Exists(original + "_journal"));
  }
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"game.dat"});
  EXPECT_EQ(IoCodeRaisedBy([&] {
              Journal journal(original);
              ASSERT_TRUE(journal.Create());
              RaiseFileIoError(kIoAccessDenied, 0);
            }),
            kIoAccessDenied);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"game.dat"});
  // One that is there already is never taken over.
  folder.Write("game.dat_journal", kJournal);
  {
    Journal journal(original);
    EXPECT_FALSE(journal.Create());
  }
  EXPECT_EQ(ReadFile(original + "_journal"), kJournal);
}

#ifdef _WIN32
// Another instance of the patch applying to the same file right now holds its
// journal open: a choice of the file meanwhile must not play it back under
// the writer's feet (that would leave the file part patched, part not, while
// the writer reports success). Only Windows has the share modes to tell.
TEST(RecoverFileTest, LeavesAJournalThatARunningApplyHolds) {
  TestFolder folder;
  const std::string original = folder.Write("game.dat", kBefore);
  RecordTable table;
  const Bytes a(20, 'A');
  table.Append(DataOf(10, a));
  ByteFile file;
  file.BindName(original);
  file.OpenExisting();
  const WritePlan plan(table, file.FileSize());
  Journal journal(original);
  ASSERT_TRUE(journal.Create());
  journal.Save(file, plan);
  WriteRecords(file, plan);
  const Bytes written = ReadFile(original);
  EXPECT_EQ(RecoverFile(original, nullptr), Recovery::InUse);
  EXPECT_EQ(ReadFile(original), written);
  file.Flush();
  journal.Finish();
  file.CloseByteFile();
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"game.dat"});
}
#endif

#ifndef _WIN32
// A write that fails after another went through, as a real machine makes it
// fail: a file size limit below the second window's position. The signal the
// kernel sends with the failure lifts the limit again, so that the way out
// can put the first window back. (Wine enforces no byte-range locks, and a
// full volume would stop the playback as well: there is no such fault that
// spares the way out under Wine.)
class FileSizeLimitOnce {
 public:
  FileSizeLimitOnce(const std::string& path, rlim_t limit) {
    watched_ = path.c_str();
    getrlimit(RLIMIT_FSIZE, &saved_);
    struct sigaction lift {};
    lift.sa_handler = &Lift;
    sigaction(SIGXFSZ, &lift, &oldAction_);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    set_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimitOnce() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    sigaction(SIGXFSZ, &oldAction_, nullptr);
    watched_ = nullptr;
  }
  FileSizeLimitOnce(const FileSizeLimitOnce&) = delete;
  FileSizeLimitOnce& operator=(const FileSizeLimitOnce&) = delete;

  bool IsSet() const { return set_; }
  // The watched file's first bytes when the limit was hit.
  static Bytes SeenAtTheFault() { return Bytes(seen_, seen_ + sizeof seen_); }

 private:
  // Only async-signal-safe calls.
  static void Lift(int) {
    rlimit lifted;
    getrlimit(RLIMIT_FSIZE, &lifted);
    lifted.rlim_cur = lifted.rlim_max;
    setrlimit(RLIMIT_FSIZE, &lifted);
    const int fd = open(watched_, O_RDONLY);
    if (fd >= 0) {
      if (pread(fd, seen_, sizeof seen_, 0) < 0) seen_[0] = 0;
      close(fd);
    }
  }
  static inline const char* watched_ = nullptr;
  static inline uint8_t seen_[16] = {};
  rlimit saved_{};
  struct sigaction oldAction_ {};
  bool set_ = false;
};

using JournalApplyTest = OperationTest;

TEST_F(JournalApplyTest, AWriteThatFailsMidApplyLeavesTheFileAsItWas) {
  const Bytes before = Numbered(40000);
  UsePayload(Payload({DataRecord(0, Bytes(16, 'A')), RunRecord(20000, 3000, 'r')}));
  const std::string original = Original(before);
  Choose(original);
  window_.ClearLog();
  {
    const FileSizeLimitOnce limit(original, 10000);
    ASSERT_TRUE(limit.IsSet());
    EXPECT_EQ(IoCodeRaisedBy([&] { Apply(); }), PosixIoCode(EFBIG));
    // The first window was written when the second failed.
    EXPECT_EQ(FileSizeLimitOnce::SeenAtTheFault(), Bytes(16, 'A'));
  }
  EXPECT_EQ(ReadFile(original), before);
  EXPECT_FALSE(Exists(original + "_journal"));
  EXPECT_FALSE(Exists(workingCopyPath_));
  EXPECT_TRUE(window_.Log().empty());
}
#endif

// A journal as an apply of these records over before leaves it when it is
// cut off after saving (the writes themselves play no part: the file is
// laid afterwards as each case wants it).
Bytes JournalOfApply(const Bytes& before, const std::vector<PatchRecord>& records,
                     const Placement& placement = {}) {
  TestFolder folder;
  const std::string path = folder.Write("game.dat", before);
  RecordTable table;
  for (const PatchRecord& record : records) table.Append(record);
  {
    ByteFile file;
    file.BindName(path);
    file.OpenExisting();
    const WritePlan plan(table, file.FileSize(), kWindowLimits, placement);
    Journal journal(path);
    EXPECT_TRUE(journal.Create());
    journal.Save(file, plan);
  }
  return ReadFile(path + "_journal");
}

// Sector by sector, the first bytes from one file and the rest from another.
Bytes SectorsFrom(const Bytes& fresh, const Bytes& stale, const std::vector<bool>& freshSectors) {
  Bytes out = stale;
  out.resize(fresh.size());
  for (size_t at = 0; at < fresh.size(); ++at) {
    const size_t sector = at / 512;
    if (sector < freshSectors.size() ? freshSectors[sector] : true) out[at] = fresh[at];
  }
  return out;
}

struct FitCase {
  std::string name;
  Bytes file;  // the file as the choice finds it
  Recovery recovery;
  Bytes after;
};

// A journal is played back only over a file that the cut-off apply can have
// left, a power cut among its writes included (any of the unflushed sectors
// kept, any lost); any other file under that name is left as it is, and the
// journal goes.
TEST(RecoverFileTest, PlaysBackOnlyOverAFileTheApplyCanHaveLeft) {
  // Eight sectors; one window from 100 to 4105 that grows the file, with a
  // run that overwrites part of the record before it.
  const Bytes before = Numbered(4096);
  const std::vector<PatchRecord> records = {DataOf(100, Bytes(2900, 'P')), RunOf(2000, 50, 'r'),
                                            DataOf(4100, BytesOf("grown"))};
  const Bytes result =
      Overwritten(Overwritten(Overwritten(before, 100, Bytes(2900, 'P')), 2000, Bytes(50, 'r')),
                  4100, BytesOf("grown"));
  const Bytes grown = Overwritten(before, 4096, Bytes(9, 0));
  const Bytes journal = JournalOfApply(before, records);
  Bytes other = Numbered(5000);
  other.resize(4096);
  for (uint8_t& byte : other) byte = static_cast<uint8_t>(byte ^ 0x5A);
  const auto with = [](Bytes bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
  };
  const std::vector<FitCase> cases = {
      {"nothing written yet", before, Recovery::Restored, before},
      {"grown, nothing else", grown, Recovery::Restored, before},
      {"all written", result, Recovery::Restored, before},
      {"torn: sectors 0, 2 and 4 written", SectorsFrom(result, grown, {1, 0, 1, 0, 1, 0, 0, 0, 0}),
       Recovery::Restored, before},
      {"torn: all but sector 3 written", SectorsFrom(result, grown, {1, 1, 1, 0, 1, 1, 1, 1, 1}),
       Recovery::Restored, before},
      {"torn: only the last sector written",
       SectorsFrom(result, grown, {0, 0, 0, 0, 0, 0, 0, 0, 1}), Recovery::Restored, before},
      // What lies outside the saved ranges is not looked at.
      {"written, a byte outside the ranges changed since", with(result, 50, 0xEE),
       Recovery::Restored, with(before, 50, 0xEE)},
      {"another file of the old length", other, Recovery::Changed, other},
      {"another file of the new length", Overwritten(other, 4096, Bytes(9, 1)), Recovery::Changed,
       Overwritten(other, 4096, Bytes(9, 1))},
      {"the patched file, one byte in a range changed since", with(result, 3000 - 1, 'Q'),
       Recovery::Changed, with(result, 3000 - 1, 'Q')},
      {"the original, one byte in a range changed since", with(before, 1500, 0), Recovery::Changed,
       with(before, 1500, 0)},
      {"half of a sector written", Overwritten(grown, 1024, Slice(result, 1024, 256)),
       Recovery::Changed, Overwritten(grown, 1024, Slice(result, 1024, 256))},
      {"longer than the apply makes it", Join({result, Bytes{0}}), Recovery::Changed,
       Join({result, Bytes{0}})},
      {"shorter than the original", Slice(before, 0, 4095), Recovery::Changed,
       Slice(before, 0, 4095)},
  };
  for (const FitCase& c : cases) {
    TestFolder folder;
    const std::string original = folder.Write("game.dat", c.file);
    folder.Write("game.dat_journal", journal);
    EXPECT_STREQ(NameOf(RecoverFile(original, nullptr)), NameOf(c.recovery)) << c.name;
    EXPECT_EQ(ReadFile(original), c.after) << c.name;
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"game.dat"}) << c.name;
  }
}

// A plan that cuts the file: the bytes it cuts off are saved, and the check
// holds wherever the file stands between the old length and the cut one.
TEST(RecoverFileTest, PlaysBackAfterACutOnlyOverAFileTheApplyCanHaveLeft) {
  const Bytes before = Numbered(4096);
  // One window from 10 to 3002; the file is cut to 1000 afterwards.
  const std::vector<PatchRecord> records = {DataOf(10, BytesOf("xy")), DataOf(3000, BytesOf("zz"))};
  const Bytes written = Overwritten(Overwritten(before, 10, BytesOf("xy")), 3000, BytesOf("zz"));
  const Bytes journal = JournalOfApply(before, records, Placement{0, 1000});
  Bytes tailChanged = before;
  tailChanged[2000] ^= 1;
  const std::vector<FitCase> cases = {
      {"nothing written yet", before, Recovery::Restored, before},
      {"written, not yet cut", written, Recovery::Restored, before},
      {"written and cut", Slice(written, 0, 1000), Recovery::Restored, before},
      {"cut, the write lost to a power cut", Slice(before, 0, 1000), Recovery::Restored, before},
      {"a byte that only the cut removes changed since", tailChanged, Recovery::Changed,
       tailChanged},
      {"another file of the cut length", Bytes(1000, 7), Recovery::Changed, Bytes(1000, 7)},
      {"shorter than the cut", Slice(written, 0, 999), Recovery::Changed, Slice(written, 0, 999)},
  };
  for (const FitCase& c : cases) {
    TestFolder folder;
    const std::string original = folder.Write("game.dat", c.file);
    folder.Write("game.dat_journal", journal);
    EXPECT_STREQ(NameOf(RecoverFile(original, nullptr)), NameOf(c.recovery)) << c.name;
    EXPECT_EQ(ReadFile(original), c.after) << c.name;
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"game.dat"}) << c.name;
  }
}

// More than one read's worth in one range: a journal of the earlier layout
// holds it whole, the program's own saves it a block at a time; both go
// back whole.
TEST(RecoverFileTest, PlaysBackARangeLargerThanOneRead) {
  const Bytes before = Numbered(3 * 1024 * 1024 + 5);
  const Bytes written(before.size(), 'w');
  {
    TestFolder folder;
    const std::string original = folder.Write("game.dat", written);
    folder.Write("game.dat_journal", JournalBytes(before.size(), {{0, before}}));
    EXPECT_EQ(RecoverFile(original, nullptr), Recovery::Restored);
    EXPECT_EQ(ReadFile(original), before);
  }
  TestFolder folder;
  const std::string original = folder.Write("game.dat", before);
  {
    ByteFile file;
    file.BindName(original);
    file.OpenExisting();
    Journal journal(original);
    ASSERT_TRUE(journal.Create());
    const List<ByteRange> ranges = {ByteRange{0, before.size()}};
    BytesWritten bytes(written, ranges);
    journal.Save(file, ranges, written.size(), bytes);
  }
  WriteFile(original, written);
  EXPECT_EQ(RecoverFile(original, nullptr), Recovery::Restored);
  EXPECT_EQ(ReadFile(original), before);
}

// A journal whose lengths or counts cannot be, however well its CRC-32
// holds, is removed as an incomplete one: nothing is written, nothing raised.
TEST(RecoverFileTest, RemovesAJournalThatStatesWhatCannotBe) {
  constexpr uint64_t kPast63 = uint64_t{1} << 63;
  const Bytes file = BytesOf("0123456789");
  const auto v2 = [](uint64_t length, uint64_t grown, uint64_t final) {
    return Journal2(length, grown, final, {});
  };
  const auto changed = [](Bytes journal, size_t at, std::vector<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), journal.begin() + static_cast<ptrdiff_t>(at));
    return Resealed(journal);
  };
  const Bytes one = Journal2(10, 10, 10, {{2, BytesOf("23"), BytesOf("ab")}});
  const struct {
    const char* name;
    Bytes journal;
  } cases[] = {
      {"version 1, the length past 2^63", JournalBytes(kPast63, {})},
      {"version 1, the largest length", JournalBytes(~uint64_t{0}, {})},
      {"version 1, more ranges than its size holds",
       changed(JournalBytes(10, {}), 24, {0, 0, 0, 1})},
      {"the old length past 2^63", v2(kPast63, 10, 10)},
      {"the grown length past 2^63", v2(10, kPast63, 10)},
      {"the final length past 2^63", v2(10, 10, ~uint64_t{0})},
      {"a range past the old length", Journal2(10, 10, 10, {{9, BytesOf("9x"), BytesOf("ab")}})},
      {"a range before the file's start", changed(one, 52, {0x07})},
      {"more ranges than its size holds", changed(one, 40, {0, 0, 0, 0, 1})},
      {"more names than its size holds", changed(one, 48, {0, 0, 0, 1})},
      {"a sector size of 4096", changed(one, 12, {0, 0x10})},
      {"an unknown flag", changed(one, 10, {2})},
      {"a length number of eleven bytes",
       changed(Journal2(20, 20, 20, {{0, Bytes(11, 'a'), Bytes(11, 'b')}}), 53,
               {0x8B, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00})},
  };
  for (const auto& c : cases) {
    TestFolder folder;
    const std::string original = folder.Write("game.dat", file);
    folder.Write("game.dat_journal", c.journal);
    Recovery recovery = Recovery::None;
    EXPECT_EQ(IoCodeRaisedBy([&] { recovery = RecoverFile(original, nullptr); }), -1) << c.name;
    EXPECT_STREQ(NameOf(recovery), "Discarded") << c.name;
    EXPECT_EQ(ReadFile(original), file) << c.name;
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"game.dat"}) << c.name;
  }
}

// Only a file of ours under the journal's name is played back or removed:
// one that begins with the magic, or an empty one (on POSIX, where there is
// no hidden attribute, any empty one). The half-made backup goes only where
// a journal names it.
TEST(RecoverFileTest, RemovesOnlyFilesOfOurOwn) {
  Bytes text;
  while (text.size() < 4096) {
    const Bytes line = BytesOf("my notes on the game, line by line\n");
    text.insert(text.end(), line.begin(), line.end());
  }
  const Bytes part = Slice(kBefore, 0, 100);
  const Bytes prepared = Journal2(0, 0, 0, {}, {"game.dat_tslkbk~"}, 1);
  const Bytes preparedForAnother = Journal2(0, 0, 0, {}, {"other.dat_tslkbk~"}, 1);
  const struct {
    const char* name;
    std::optional<Bytes> journal;
    std::vector<std::pair<std::string, Bytes>> beside;
    Recovery recovery;
    std::vector<std::string> left;
  } cases[] = {
      {"a text of the player's", text, {}, Recovery::Foreign, {"game.dat", "game.dat_journal"}},
      {"shorter than the magic, and not its start",
       BytesOf("TSX"),
       {},
       Recovery::Foreign,
       {"game.dat", "game.dat_journal"}},
      {"the magic's start, cut short", BytesOf("TSLK"), {}, Recovery::Discarded, {"game.dat"}},
      {"a player's game.dat_backup~",
       std::nullopt,
       {{"game.dat_backup~", part}},
       Recovery::None,
       {"game.dat", "game.dat_backup~"}},
      {"a backup's working name, no journal",
       std::nullopt,
       {{"game.dat_tslkbk~", part}},
       Recovery::None,
       {"game.dat", "game.dat_tslkbk~"}},
      {"a journal of a backup under way",
       prepared,
       {{"game.dat_tslkbk~", part}},
       Recovery::Discarded,
       {"game.dat"}},
      {"it, the backup not yet begun", prepared, {}, Recovery::Discarded, {"game.dat"}},
      {"it, cut short",
       Slice(prepared, 0, prepared.size() - 1),
       {{"game.dat_tslkbk~", part}},
       Recovery::Discarded,
       {"game.dat", "game.dat_tslkbk~"}},
      {"one naming another file",
       preparedForAnother,
       {{"game.dat_tslkbk~", part}},
       Recovery::Discarded,
       {"game.dat", "game.dat_tslkbk~"}},
      {"a player's game.dat_backup~ beside a played-back journal",
       kJournal,
       {{"game.dat_backup~", part}},
       Recovery::Restored,
       {"game.dat", "game.dat_backup~"}},
  };
  for (const auto& c : cases) {
    TestFolder folder;
    const std::string original = folder.Write("game.dat", kHalfWritten);
    if (c.journal) folder.Write("game.dat_journal", *c.journal);
    for (const auto& [name, bytes] : c.beside) folder.Write(name, bytes);
    EXPECT_STREQ(NameOf(RecoverFile(original, nullptr)), NameOf(c.recovery)) << c.name;
    EXPECT_EQ(folder.Names(), c.left) << c.name;
    EXPECT_EQ(ReadFile(original), c.recovery == Recovery::Restored ? kBefore : kHalfWritten)
        << c.name;
    if (c.recovery == Recovery::Foreign) {
      EXPECT_EQ(ReadFile(original + "_journal"), *c.journal) << c.name;
    }
    for (const auto& [name, bytes] : c.beside) {
      if (Exists(folder.Path(name))) {
        EXPECT_EQ(ReadFile(folder.Path(name)), bytes) << c.name;
      }
    }
  }
}

// A patch of a million single bytes 16 apart over a 16 MiB file: the
// journal stays under 4 MB (ranges by their distance and length, each
// sector's check in four bytes at most).
TEST(JournalTest, AMillionSingleBytesSixteenApartTakeAtMostFourMegabytes) {
  constexpr uint32_t kRecords = 1000000;
  constexpr uint32_t kApart = 16;
  TestFolder folder;
  const std::string original = folder.Write("game.dat", Bytes(16u << 20, 0x33));
  RecordTable table;
  const Bytes one = {0x44};
  for (uint32_t i = 0; i < kRecords; ++i) table.Append(DataOf(i * kApart + 7, one));
  ByteFile file;
  file.BindName(original);
  file.OpenExisting();
  const WritePlan plan(table, file.FileSize());
  Journal journal(original);
  ASSERT_TRUE(journal.Create());
  journal.Save(file, plan);
  const uint64_t size = NamedFileSize(original + "_journal");
  std::printf("the journal of %u single bytes %u apart: %llu bytes\n", kRecords, kApart,
              static_cast<unsigned long long>(size));
  EXPECT_LE(size, 4000000u);
  // And it is played back over the file the writes leave.
  WriteRecords(file, plan);
  file.CloseByteFile();
  journal.PlayBack();
  EXPECT_EQ(ReadFile(original), Bytes(16u << 20, 0x33));
}

using JournalChoiceTest = OperationTest;

const std::string kChooseDialog =
    "dialog Any file (*.*)|*.*  Пожалуйста, откройте оригинальный файл...";

// An apply of these records into the file cut off after its first window:
// the journal saved, the first window written, nothing after.
void CutOffAfterTheFirstWindow(const std::string& path, const std::vector<PatchRecord>& records) {
  RecordTable table;
  for (const PatchRecord& record : records) table.Append(record);
  ByteFile file;
  file.BindName(path);
  file.OpenExisting();
  const WritePlan plan(table, file.FileSize());
  ASSERT_GE(plan.Windows().size(), 2u);
  Journal journal(path);
  ASSERT_TRUE(journal.Create());
  journal.Save(file, plan);
  RecordTable first;
  first.Append(records[0]);
  WriteRecords(file, first);
  file.CloseByteFile();
}

// After a cut-off apply the file was replaced by another copy: the journal
// is not played back over it. It goes, nothing is written, the player is
// told, and the choice goes on with the file as it stands.
TEST_F(JournalChoiceTest, AJournalIsNotPlayedBackOverAFileReplacedSince) {
  const std::vector<PatchRecord> records = {DataOf(10, Bytes(20, 'A')),
                                            DataOf(30000, Bytes(40, 'B'))};
  UsePayload(Payload({DataRecord(10, Bytes(20, 'A')), DataRecord(30000, Bytes(40, 'B'))}));
  const Bytes before = Numbered(40000);
  Bytes download = before;
  for (size_t at = 0; at < download.size(); at += 3) download[at] ^= 0x21;
  enum class Replaced { NotAtAll, ByANewFile, RewrittenInPlace };
  const struct {
    const char* name;
    Replaced replaced;
    std::string notice;
    Bytes after;
  } cases[] = {
      {"not replaced", Replaced::NotAtAll,
       "notice Прошлая установка патча в файл game.dat была прервана.\r\nФайл возвращён в "
       "прежнее состояние.",
       before},
      {"a new file under the same name", Replaced::ByANewFile,
       "notice Прошлая установка патча в файл game.dat была прервана, но с тех пор файл "
       "изменился.\r\nФайл оставлен как есть.",
       download},
      {"the same file rewritten with other bytes", Replaced::RewrittenInPlace,
       "notice Прошлая установка патча в файл game.dat была прервана, но с тех пор файл "
       "изменился.\r\nФайл оставлен как есть.",
       download},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string original = Original(before);
    CutOffAfterTheFirstWindow(original, records);
    ASSERT_TRUE(Exists(original + "_journal"));
    if (c.replaced == Replaced::ByANewFile) {
      ASSERT_TRUE(RemoveFile(original));
      WriteFile(original, download);
    } else if (c.replaced == Replaced::RewrittenInPlace) {
      ByteFile file;
      file.BindName(original);
      file.OpenExisting();
      file.WriteExact(download.data(), static_cast<uint32_t>(download.size()));
      file.CloseByteFile();
    }
    window_.ClearLog();
    Choose(original);
    EXPECT_EQ(window_.Log(), (std::vector<std::string>{kChooseDialog, c.notice, "button on",
                                                       "status Статус: файл выбран!"}));
    EXPECT_TRUE(session_.FileChosen());
    EXPECT_EQ(ReadFile(original), c.after);
    EXPECT_FALSE(Exists(original + "_journal"));
  }
}

// A file of the player's under the journal's name is never touched: the
// choice is refused with a word on what to do; a file of the player's under
// the backup's old working name stays through a choice and an apply.
TEST_F(JournalChoiceTest, AFileOfThePlayersIsNeverRemoved) {
  UsePayload(Payload({DataRecord(2, BytesOf("AB"))}));
  Bytes notes;
  while (notes.size() < 4096) {
    const Bytes line = BytesOf("Заметки об игре: что найдено, где сохранено.\n");
    notes.insert(notes.end(), line.begin(), line.end());
  }
  const Bytes before = Numbered(100);
  const std::string original = Original(before);
  WriteFile(original + "_journal", notes);
  Choose(original);
  EXPECT_EQ(window_.Log(),
            (std::vector<std::string>{kChooseDialog,
                                      "notice Рядом с game.dat уже есть файл game.dat_journal, "
                                      "созданный не патчем.\r\nПереименуйте его и выберите "
                                      "файл снова.",
                                      "button off", "status          Статус: ожидание..."}));
  EXPECT_FALSE(session_.FileChosen());
  EXPECT_EQ(ReadFile(original + "_journal"), notes);
  EXPECT_EQ(ReadFile(original), before);

  ASSERT_TRUE(RemoveFile(original + "_journal"));
  const Bytes own = BytesOf("a copy of the player's own");
  WriteFile(original + "_backup~", own);
  window_.ClearLog();
  Choose(original);
  ASSERT_TRUE(session_.FileChosen());
  Apply(true);
  EXPECT_EQ(window_.Log().back(), "status       Статус: выполнено!");
  EXPECT_EQ(ReadFile(original + "_backup~"), own);
  EXPECT_EQ(ReadFile(original + "_backup"), before);
  EXPECT_EQ(ReadFile(original), Overwritten(before, 2, BytesOf("AB")));
  EXPECT_FALSE(Exists(original + "_tslkbk~"));
}

}  // namespace
