#include "patch/way_back.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/texts.h"
#include "host/byte_file.h"
#include "host/host.h"
#include "patch/backup_copy.h"
#include "patch/journal.h"
#include "patch/obstacles.h"
#include "patch/record_table.h"
#include "patch/undo_data.h"
#include "patch/working_payload.h"
#include "patch/write_path.h"
#include "patch/write_plan.h"

namespace {

// Where the bytes of a restore come from: a backup file, or the block's
// undo data; the journal's check of them reads them here too.
struct RestoreSource : WrittenBytes {
  void Fill(size_t range, uint64_t offset, uint8_t* into, size_t n) override {
    if (Undo != nullptr) {
      std::memcpy(into, Undo->Ranges[range].Bytes + offset, n);
    } else {
      Backup->SeekTo((*Ranges)[range].Position + offset);
      Backup->ReadExact(into, static_cast<uint32_t>(n));
    }
  }

  ByteFile* Backup = nullptr;
  const UndoView* Undo = nullptr;
  const List<ByteRange>* Ranges = nullptr;
};

// Writes the original back into file through a journal, and checks it.
// False when the journal could not be made, or the file did not come out
// as the original (then it is the result again): told, and nothing chosen.
bool Restore(PatchWindow& window, Session& session, ByteFile& file, const Text& path,
             const List<ByteRange>& ranges, uint64_t length, RestoreSource& source,
             const Expected& expected) {
  Journal journal(path);
  if (!journal.Create()) {
    Refuse(window, session, JournalFailedNotice(path));
    return false;
  }
  source.Ranges = &ranges;
  const FileWrite writes[] = {{.Through = &journal,
                               .File = &file,
                               .Ranges = &ranges,
                               .Bytes = &source,
                               .NewLength = length}};
  WriteThrough(writes);
  if (FingerprintOf(file, &window, expected.Skip) != expected.Original) {
    journal.PlayBack();
    Refuse(window, session, kDamagedPatchNotice);
    return false;
  }
  FinishWrites(writes);
  return true;
}

// Whether undo data can lead to the pair's original from a file of size
// bytes at this shift: it gives back the original's length, writes nothing
// into a header the file lacks, and never leaves the file longer than its
// own bytes and the file's reach (mkpatch saves a cut-off tail). Else it is
// damaged, found out before a write: its own length could ask the disk for
// more than it holds, a range in the missing header lies before the file.
bool UndoFits(const UndoView& undo, const PairCheck& pair, int32_t shift, uint64_t size) {
  if (undo.Length != pair.Original.Size) return false;
  const auto move = static_cast<uint64_t>(static_cast<int64_t>(shift));
  uint64_t reach = size;
  for (const SavedRange& range : undo.Ranges) {
    if (shift < 0 && range.Position < static_cast<uint64_t>(-static_cast<int64_t>(shift))) {
      return false;
    }
    reach = std::max(reach, range.Position + range.Length + move);
  }
  return undo.Length + move <= reach;
}

}  // namespace

bool OfferWayBack(PatchWindow& window, Session& session, const PayloadImage& image,
                  const CheckBlock& block, Match& match, const Text& path) {
  // Every release whose result the file is: the way back may be any of
  // theirs (a backup tells which one the player had).
  const List<size_t> releases = ReleasesOfResult(block, match);
  // A backup beside the file whose fingerprint is one of their originals.
  ByteFile backup;
  const CloseOnWayOut closeBackup(backup);
  bool fromBackup = false;
  // A backup has the header the file has, or none: only one in front is left out.
  const uint64_t skip = match.Shift > 0 ? static_cast<uint64_t>(match.Shift) : 0;
  for (int32_t number = 1, missing = 0; number <= kLastBackupNumber && missing < 16 && !fromBackup;
       ++number) {
    const Text name = BackupName(path, number);
    if (!IsExistingFile(name)) {
      ++missing;
      continue;
    }
    backup.BindName(name);
    if (backup.TryOpen(ByteFile::OpenMode::Read) != 0) continue;
    const Fingerprint backed = FingerprintOf(backup, &window, skip);
    for (const size_t release : releases) {
      if (!fromBackup && backed == ExpectedFor(block.Pair(release), match.Shift).Original) {
        fromBackup = true;
        match.Pair = release;
      }
    }
    if (!fromBackup) backup.CloseByteFile();
  }
  if (!fromBackup) {
    for (const size_t release : releases) {
      if (!block.Pair(release).Undo.empty()) {
        match.Pair = release;
        break;
      }
    }
  }
  const PairCheck& pair = block.Pair(match.Pair);
  const Expected expected = ExpectedFor(pair, match.Shift);
  const std::optional<UndoView> undo =
      pair.Undo.empty() ? std::nullopt : ReadUndo(pair.Undo.data(), pair.Undo.size());
  if (!fromBackup && !undo) {
    Refuse(window, session, kAlreadyPatchedNotice);
    return false;
  }
  if (!window.AskYesNo(kRestoreAsk)) {
    Unchoose(window, session);
    return false;
  }
  ByteFile file;
  const CloseOnWayOut closeFile(file);
  if (OpenPastObstacles(window, session, file, path, ByteFile::OpenMode::SoleWriter) !=
      Access::Granted) {
    return false;
  }
  List<ByteRange> ranges;
  uint64_t length;
  RestoreSource source;
  RecordTable table;
  if (fromBackup) {
    // The patch's windows hold every byte it changed, and a cut took the
    // tail behind the result's end; the rest of the backup is the file's own.
    ListPair(image, &block, match.Pair, table);
    length = backup.FileSize();
    ranges = RangesToSave(WritePlan(table, length, kWindowLimits, PlacementOf(pair, match.Shift)),
                          length);
    source.Backup = &backup;
  } else {
    if (!UndoFits(*undo, pair, match.Shift, file.FileSize())) {
      Refuse(window, session, kDamagedPatchNotice);
      return false;
    }
    length = undo->Length + static_cast<uint64_t>(static_cast<int64_t>(match.Shift));
    for (const SavedRange& range : undo->Ranges) {
      ranges.push_back(ByteRange{
          range.Position + static_cast<uint64_t>(static_cast<int64_t>(match.Shift)), range.Length});
    }
    source.Undo = &*undo;
  }
  if (!Restore(window, session, file, path, ranges, length, source, expected)) return false;
  file.CloseByteFile();
  window.ShowNotice(kRestoredNotice);
  match.Is = Identity::Original;
  return true;
}
