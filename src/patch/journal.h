// The rollback journal: before the first write into a chosen file, what the
// writes will change is saved beside it and put on the disk, so that
// whatever happens (a crash, a power cut, an error) the file can be made
// the original again. The layout is written up in docs/rollback-journal.md.
#pragma once

#include <cstdint>

#include "base/text.h"
#include "base/way_out.h"
#include "host/byte_file.h"
#include "patch/file_scan.h"
#include "patch/write_plan.h"

// game.dat gives game.dat_journal.
Text JournalName(const Text& originalPath);
// Where a backup is written before it gets its name: game.dat_tslkbk~, a
// name only this program makes (no longer than the journal's name, so that
// it fits wherever that does). It is removed only where a journal names it.
Text JournalCopyName(const Text& originalPath);

// Whether the file is a journal: its name ends as JournalName makes it, and
// it begins with the magic. A file that cannot be read is none.
bool IsJournalFile(const Text& path);

inline constexpr char kJournalMagic[8] = {'T', 'S', 'L', 'K', 'J', 'R', 'N', 'L'};
inline constexpr uint16_t kJournalVersion = 2;
// The pieces a power cut keeps or loses, which the journal's check follows.
inline constexpr uint32_t kJournalSector = 512;

// Bytes [Position, Position + Length) of a file.
struct ByteRange {
  uint64_t Position;
  uint64_t Length;
};

// What writing the plan into a file of length bytes changes: the stretches
// its records cover as far as they lie inside the file, then the tail that
// a shorter new length cuts off. A journal saves these before the writes; the undo data of a
// check block holds the original's bytes in them.
List<ByteRange> RangesToSave(const WritePlan& plan, uint64_t length);
// The same for writes into these ranges that leave the file newLength long.
List<ByteRange> RangesToSave(const List<ByteRange>& ranges, uint64_t length, uint64_t newLength);

// The bytes that the writes put into the ranges given to Journal::Save, for
// the journal's check of what each range was to receive.
class WrittenBytes {
 public:
  // Fills into with the n bytes that ranges[range] receives from offset on.
  virtual void Fill(size_t range, uint64_t offset, uint8_t* into, size_t n) = 0;

 protected:
  ~WrittenBytes() = default;
};

// One journal for one operation on the file. It is made empty first, filled
// with what the plan overwrites, then the file is written, flushed, and the
// journal removed. Until it is removed, a raised error plays it back on the
// way out; a process that ends without a way out leaves it for the next
// choice of the file to play back.
class Journal {
 public:
  explicit Journal(Text originalPath);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Creates the journal beside the original, empty and hidden. False when it
  // cannot be made (the folder is not writable, one is there already);
  // never raises.
  bool Create();
  // Before a file of the program's is made beside the original (the backup,
  // under JournalCopyName): the journal names it and says that no write
  // followed yet, on the disk, so that a choice of the file after a crash
  // removes that file and nothing else.
  void Announce(const Text& madePath);
  // Saves the file's lengths (as it is, as the writes grow it, as they
  // leave it) and its bytes that the plan's records cover below its length
  // (and the bytes the plan cuts off), read through original, with a check
  // of what each sector of them receives; and puts the journal on the disk.
  // From here until Finish, the way out plays it back into original.
  void Save(ByteFile& original, const WritePlan& plan);
  // The same for writes into these ranges (each below newLength) that leave
  // the file newLength bytes long; written tells what each range receives.
  void Save(ByteFile& original, const List<ByteRange>& ranges, uint64_t newLength,
            WrittenBytes& written);
  // After the written file is on the disk: empties the journal and removes
  // it, so that a crash afterwards never plays it back.
  void Finish();
  // Plays the saved journal back now, as the way out would, and removes it:
  // the writes since Save are undone.
  void PlayBack();

 private:
  // Puts the journal on the disk and arms its way out.
  void Sealed(ByteFile& original);
  static void TakeWayOut(void* self);

  Text originalPath_;
  Text path_;
  Text madeName_;  // the file Announce named, without its folder
  ByteFile file_;
  ByteFile* original_ = nullptr;  // set by Save, for the way out
  bool saved_ = false;
  WayOutStep wayOut_;
};

enum class Recovery {
  None,       // no journal lies beside the file
  Discarded,  // one that was never followed by a write was removed
  Restored,   // a complete one was played back and removed
  InUse,      // an apply under way holds it: left alone
  Changed,    // a complete one that no cut-off write can have left the file as: removed
  Foreign,    // a file of that name that is not ours: left alone
};

// Whether a file under the journal's name beside the file is none of ours:
// it neither begins with the magic nor is empty (and hidden, where files can
// be) as Create makes it. One that cannot be read counts as ours here.
bool IsForeignJournal(const Text& originalPath);

// Looks for a journal beside the file and deals with it: a complete journal
// is played back into the file (its ranges written, its length set,
// flushed) when the file is in a state its apply can have left, then
// removed, with the half-made backup it names; an incomplete or damaged one
// is removed without more; one that an apply under way holds (where the
// platform can tell), or a file not of ours, is left alone. The observer is
// told of the reads.
// A file step that fails raises as ByteFile does, and the journal stays.
Recovery RecoverFile(const Text& originalPath, ReadObserver* observer);
