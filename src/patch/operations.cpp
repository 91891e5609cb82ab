#include "patch/operations.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "base/exception.h"
#include "base/text.h"
#include "base/texts.h"
#include "host/byte_file.h"
#include "host/host.h"
#include "patch/backup_copy.h"
#include "patch/check_block.h"
#include "patch/journal.h"
#include "patch/payload_image.h"
#include "patch/record_list.h"
#include "patch/record_writer.h"
#include "patch/result_prediction.h"
#include "patch/undo_data.h"
#include "patch/working_copy.h"
#include "patch/write_plan.h"

bool FileChosen = false;
Text StartDirectory;
Choice Chosen;
std::optional<CheckBlock> OwnCheckBlock;

namespace {

// The bytes of a copier's header that some copies of a file carry in front.
constexpr int32_t kCopierHeader = static_cast<int32_t>(kCopierHeaderSize);

Text NotMadeNotice(const Text& fileName) {
  return Joined({kCopyFailedBefore, fileName, kCopyFailedAfter});
}

// Nothing chosen: patching needs another choice.
void Unchoose(PatchWindow& window) {
  ForgetChoice();
  window.SetPatchButtonEnabled(false);
  window.SetStatus(kWaitingStatus);
}

// A refused file is no choice.
void Refuse(PatchWindow& window, std::string_view notice) {
  window.ShowNotice(notice);
  Unchoose(window);
}

struct BackupStep {
  bool GoOn;
  Text MadeName;  // the backup's file name; empty when none was made
};

// The backup, if one was asked for, and its notice. GoOn is false when it
// was asked for and could not be made. It is read through open, when given.
// The journal names it while it is made, so that a crash leaves nothing of ours.
BackupStep BackUpIfAsked(PatchWindow& window, const Text& originalPath, ByteFile* open,
                         Journal& journal) {
  if (!window.IsBackupChecked()) return {true, {}};
  journal.Announce(JournalCopyName(originalPath));
  ChangeDirectory(StartDirectory);
  const BackupOutcome backup = MakeBackup(originalPath, open);
  if (!backup.Made) {
    window.ShowNotice(NotMadeNotice(NamePart(backup.Path)));
    return {false, {}};
  }
  Text name = NamePart(backup.Path);
  window.ShowNotice(Joined({kBackupMadeNotice, name}));
  return {true, std::move(name)};
}

bool HasFingerprints(const std::optional<CheckBlock>& check) {
  return check && check->HasFingerprints;
}

Fingerprint FingerprintOfNamed(const Text& path, ReadObserver& observer, uint64_t skip) {
  ByteFile file;
  file.BindName(path);
  file.OpenForReading();
  const CloseOnWayOut close(file);
  const Fingerprint fingerprint = FingerprintOf(file, &observer, skip);
  file.CloseByteFile();
  return fingerprint;
}

// "300 байт, CRC32 0000ABCD"
Text FingerprintText(const Fingerprint& fingerprint) {
  return Joined({UnsignedDecimalText(fingerprint.Size), kSizeTail, HexText8(fingerprint.Crc32)});
}

bool NamesOriginals(const CheckBlock& block) {
  for (size_t i = 0; i < block.PairCount(); ++i) {
    if (!block.Pair(i).Name.empty()) return true;
  }
  return false;
}

// "Выбранный файл не подходит…" with a line for each original; with names
// in the block, the files named and what to do said.
Text WrongFileNotice(const CheckBlock& block, const Text& chosenPath, const Fingerprint& chosen) {
  const bool named = NamesOriginals(block);
  Text text(kWrongFileNotice);
  for (size_t i = 0; i < block.PairCount(); ++i) {
    const PairCheck& pair = block.Pair(i);
    if (!pair.HasFingerprints) continue;
    text += Joined({kLineBreak, kExpectedLead, pair.Name, pair.Name.empty() ? "" : ", ",
                    FingerprintText(pair.Original)});
  }
  text += Joined({kLineBreak, kChosenLead, named ? NamePart(chosenPath) : "", named ? ", " : "",
                  FingerprintText(chosen)});
  if (named) text += Joined({kLineBreak, kWrongVersionLine});
  return text;
}

// Which original a file is, where the patch goes in it, and whether it is
// that original or already its result.
enum class Identity { Unknown, Original, Patched };
struct Match {
  Identity Is = Identity::Unknown;
  size_t Pair = 0;
  int32_t Shift = 0;
};

// The fingerprints a file has when it is the pair's original (or its
// result) with the patch placed at shift, and the bytes they leave out.
struct Expected {
  Fingerprint Original;
  Fingerprint Patched;
  uint64_t Skip;
};
Expected ExpectedFor(const PairCheck& pair, int32_t shift) {
  if (shift < 0 && pair.Headerless) {
    return {pair.Headerless->Original, pair.Headerless->Patched, 0};
  }
  return {pair.Original, pair.Patched, shift > 0 ? static_cast<uint64_t>(shift) : 0};
}

// Reads the file's fingerprint (once more without a copier's header, when
// its size says it may have one) and finds which original it is.
Match Identify(ByteFile& file, const CheckBlock& block, ReadObserver& observer,
               Fingerprint& whole) {
  whole = FingerprintOf(file, &observer);
  for (const Identity is : {Identity::Original, Identity::Patched}) {
    for (size_t i = 0; i < block.PairCount(); ++i) {
      const PairCheck& pair = block.Pair(i);
      if (!pair.HasFingerprints) continue;
      if (whole == (is == Identity::Original ? pair.Original : pair.Patched)) return {is, i, 0};
      if (pair.Headerless && whole == (is == Identity::Original ? pair.Headerless->Original
                                                                : pair.Headerless->Patched)) {
        return {is, i, -static_cast<int32_t>(pair.Headerless->HeaderSize)};
      }
    }
  }
  // A header in front: only a size 512 more than an original's is looked at,
  // and never a header alone, in front of nothing.
  bool mayHaveHeader = false;
  for (size_t i = 0; i < block.PairCount(); ++i) {
    const PairCheck& pair = block.Pair(i);
    mayHaveHeader = mayHaveHeader ||
                    (pair.HasFingerprints && (whole.Size == pair.Original.Size + kCopierHeader ||
                                              whole.Size == pair.Patched.Size + kCopierHeader));
  }
  if (!mayHaveHeader || whole.Size == kCopierHeader) return {};
  const Fingerprint rest = FingerprintOf(file, &observer, kCopierHeader);
  for (const Identity is : {Identity::Original, Identity::Patched}) {
    for (size_t i = 0; i < block.PairCount(); ++i) {
      const PairCheck& pair = block.Pair(i);
      if (pair.HasFingerprints &&
          rest == (is == Identity::Original ? pair.Original : pair.Patched)) {
        return {is, i, kCopierHeader};
      }
    }
  }
  return {};
}

Text JournalFailedNotice(const Text& originalPath) {
  return Joined({kJournalFailedBefore, NamePart(JournalName(originalPath)), kJournalFailedMiddle,
                 NamePart(originalPath), kJournalFailedAfter});
}

Text ForeignJournalNotice(const Text& originalPath) {
  return Joined({kForeignJournalBefore, NamePart(originalPath), kForeignJournalMiddle,
                 NamePart(JournalName(originalPath)), kForeignJournalAfter});
}

// What happens when the file is opened as the apply will open it.
enum class Access { Granted, Refused, Restarting };

// Opens the file so, getting the player past what stands in the way: the
// read-only attribute (cleared when the player says so), no right to
// write (the patch started again as administrator when the player says
// so), another program holding it. Refused: the notice is shown and
// nothing is chosen. Restarting: nothing is chosen and the program ends.
Access OpenPastObstacles(PatchWindow& window, ByteFile& file, const Text& path,
                         ByteFile::OpenMode mode) {
  const Text name = NamePart(path);
  file.BindName(path);
  bool attributeCleared = false;
  for (;;) {
    const int32_t code = file.TryOpen(mode);
    if (code == 0) return Access::Granted;
    if (code == kIoSharingViolation) {
      Refuse(window, Joined({kFileLead, name, kHeldTail}));
      return Access::Refused;
    }
    if (code != kIoAccessDenied) RaiseFileIoError(code, TESSELK_CALLER_POSITION());
    if (!attributeCleared && mode != ByteFile::OpenMode::Read && IsReadOnlyFile(path)) {
      if (!window.AskYesNo(Joined({kFileLead, name, kReadOnlyAskTail}))) {
        Unchoose(window);
        return Access::Refused;
      }
      attributeCleared = true;
      MakeWritable(path);
      continue;
    }
    if (!window.RunsElevated() &&
        window.AskYesNo(Joined({kNoRightsLead, name, kNoRightsAskTail})) &&
        window.RestartElevated(path)) {
      Unchoose(window);
      return Access::Restarting;
    }
    Refuse(window, Joined({kNoRightsLead, name, kNoRightsTail}));
    return Access::Refused;
  }
}

// Checks that the file can be written, as the apply will open it.
Access CheckWritable(PatchWindow& window, const Text& path, ByteFile::OpenMode mode) {
  ByteFile file;
  const CloseOnWayOut close(file);
  const Access access = OpenPastObstacles(window, file, path, mode);
  if (access == Access::Granted) file.CloseByteFile();
  return access;
}

// A journal left beside the file by an apply that never finished is played
// back before anything else looks at the file. False when the player could
// not be got past an obstacle to writing it.
bool RecoverIfInterrupted(PatchWindow& window, const Text& path, bool helpful) {
  // A file of the player's under the journal's name is left as it is.
  if (IsForeignJournal(path)) {
    Refuse(window, ForeignJournalNotice(path));
    return false;
  }
  if (helpful && IsExistingFile(JournalName(path)) &&
      CheckWritable(window, path, ByteFile::OpenMode::ReadWrite) != Access::Granted) {
    return false;
  }
  switch (RecoverFile(path, &window)) {
    case Recovery::Restored:
      window.ShowNotice(Joined({kRecoveredBefore, NamePart(path), kRecoveredAfter}));
      break;
    case Recovery::Changed:
      window.ShowNotice(Joined({kRecoveredBefore, NamePart(path), kChangedSinceAfter}));
      break;
    default:
      break;
  }
  return true;
}

// Applying shows the scan's count before the notice of an invalid payload.
enum class InvalidNotices { PayloadOnly, ScanCountFirst };

// Opens the working copy and reads it whole.
void ReadWorkingCopy(PayloadImage& image) {
  ByteFile& workingCopy = WorkingCopyFile();
  workingCopy.BindName(WorkingCopyPath());
  workingCopy.OpenForReading();
  image.Load(workingCopy);
  workingCopy.CloseByteFile();
}

// Finds the payload in the image. An invalid one is shown and the choice
// undone; then the result is false.
bool FindPayload(PatchWindow& window, PayloadImage& image, InvalidNotices notices) {
  image.Locate();
  const PayloadLocation& payload = image.Location();
  if (payload.Result != PayloadResult::Invalid) return true;
  if (notices == InvalidNotices::ScanCountFirst) {
    window.ShowNotice(DecimalText(static_cast<int32_t>(payload.ScanCount)));
  }
  window.ShowNotice(kInvalidPayloadNotice);
  ForgetChoice();
  return false;
}

// Lists the records of the pair's patch: the payload's own for the first.
void ListPair(const PayloadImage& image, const CheckBlock& block, size_t pair, RecordTable& table) {
  if (pair == 0) {
    image.ListInto(table);
    return;
  }
  const ByteList& patch = block.Pairs[pair - 1].Patch;
  // A further pair's patch is a whole IPS patch: its records start behind "PATCH".
  constexpr size_t kHeader = 5;
  if (patch.size() < kHeader) RaiseFileIoError(kIoEndOfFile, TESSELK_CALLER_POSITION());
  ListRecordRows(patch.data() + kHeader, patch.size() - kHeader, table);
}

Placement PlacementOf(const PairCheck& pair, int32_t shift) {
  Placement placement{shift, std::nullopt};
  if (pair.CutTo)
    placement.CutTo = *pair.CutTo + static_cast<uint64_t>(static_cast<int64_t>(shift));
  return placement;
}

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
// False when the file did not come out as the original; then it is the
// result again.
bool Restore(PatchWindow& window, ByteFile& file, const Text& path, const List<ByteRange>& ranges,
             uint64_t length, RestoreSource& source, const Expected& expected) {
  Journal journal(path);
  if (!journal.Create()) {
    Refuse(window, JournalFailedNotice(path));
    return false;
  }
  source.Ranges = &ranges;
  journal.Save(file, ranges, length, source);
  constexpr uint32_t kPiece = 1024 * 1024;
  ByteList bytes;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const ByteRange& range = ranges[i];
    file.SeekTo(range.Position);
    if (source.Backup != nullptr) source.Backup->SeekTo(range.Position);
    for (uint64_t done = 0; done < range.Length;) {
      // Pieces end where sectors do, as the journal's check takes them.
      const uint64_t at = range.Position + done;
      const auto part =
          static_cast<uint32_t>(std::min<uint64_t>(range.Length - done, kPiece - at % kPiece));
      const uint8_t* from;
      if (source.Undo != nullptr) {
        from = source.Undo->Ranges[i].Bytes + done;
      } else {
        bytes.resize(part);
        source.Backup->ReadExact(bytes.data(), part);
        from = bytes.data();
      }
      file.WriteExact(from, part);
      done += part;
    }
  }
  file.SetFileSize(length);
  file.Flush();
  if (FingerprintOf(file, &window, expected.Skip) != expected.Original) {
    journal.PlayBack();
    return false;
  }
  journal.Finish();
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

// The file is the pair's result: with a way back (a backup that is the
// original, or the block's undo data) the player is asked whether to have
// the original back. True when it is back and the choice goes on.
bool OfferWayBack(PatchWindow& window, const PayloadImage& image, const CheckBlock& block,
                  Match& match, const Text& path) {
  // Every release whose result the file is: the way back may be any of
  // theirs (a backup tells which one the player had).
  const Fingerprint result = ExpectedFor(block.Pair(match.Pair), match.Shift).Patched;
  List<size_t> releases;
  for (size_t i = 0; i < block.PairCount(); ++i) {
    const PairCheck& pair = block.Pair(i);
    if (pair.HasFingerprints && ExpectedFor(pair, match.Shift).Patched == result) {
      releases.push_back(i);
    }
  }
  // A backup beside the file whose fingerprint is one of their originals.
  ByteFile backup;
  const CloseOnWayOut closeBackup(backup);
  bool fromBackup = false;
  const uint64_t skip = ExpectedFor(block.Pair(match.Pair), match.Shift).Skip;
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
    Refuse(window, kAlreadyPatchedNotice);
    return false;
  }
  if (!window.AskYesNo(kRestoreAsk)) {
    Unchoose(window);
    return false;
  }
  ByteFile file;
  const CloseOnWayOut closeFile(file);
  if (OpenPastObstacles(window, file, path, ByteFile::OpenMode::SoleWriter) != Access::Granted) {
    return false;
  }
  List<ByteRange> ranges;
  uint64_t length;
  RestoreSource source;
  RecordTable table;
  if (fromBackup) {
    // The patch's windows hold every byte it changed, and a cut took the
    // tail behind the result's end; the rest of the backup is the file's own.
    ListPair(image, block, match.Pair, table);
    length = backup.FileSize();
    ranges = RangesToSave(WritePlan(table, length, kWindowLimits, PlacementOf(pair, match.Shift)),
                          length);
    source.Backup = &backup;
  } else {
    if (!UndoFits(*undo, pair, match.Shift, file.FileSize())) {
      Refuse(window, kDamagedPatchNotice);
      return false;
    }
    length = undo->Length + static_cast<uint64_t>(static_cast<int64_t>(match.Shift));
    for (const SavedRange& range : undo->Ranges) {
      ranges.push_back(ByteRange{
          range.Position + static_cast<uint64_t>(static_cast<int64_t>(match.Shift)), range.Length});
    }
    source.Undo = &*undo;
  }
  if (!Restore(window, file, path, ranges, length, source, expected)) {
    if (FileChosen) Refuse(window, kDamagedPatchNotice);
    return false;
  }
  file.CloseByteFile();
  window.ShowNotice(kRestoredNotice);
  return true;
}

// The choice as every patch executable without a block of ours makes it.
void ChooseWithoutBlock(PatchWindow& window, const PayloadImage& image, const Text& originalPath) {
  // Opened only to learn early that it can be written.
  ByteFile original;
  original.BindName(originalPath);
  original.OpenExisting();
  const CloseOnWayOut closeOriginal(original);
  image.ListInto(window.Records());
  original.CloseByteFile();
  Chosen.Payload = image.Digest();
  window.SetPatchButtonEnabled(true);
  window.SetStatus(kFileChosenStatus);
}

// The choice with a block of ours: the file is identified by its
// fingerprint, and every obstacle met is told in plain words with a way past.
void ChooseWithBlock(PatchWindow& window, const PayloadImage& image, const CheckBlock& block,
                     const Text& path) {
  Match match{Identity::Original, 0, 0};
  if (block.HasFingerprints) {
    ByteFile file;
    const CloseOnWayOut close(file);
    if (OpenPastObstacles(window, file, path, ByteFile::OpenMode::Read) != Access::Granted) return;
    Fingerprint whole;
    match = Identify(file, block, window, whole);
    file.CloseByteFile();
    if (match.Is == Identity::Unknown) {
      Refuse(window, WrongFileNotice(block, path, whole));
      return;
    }
    if (match.Is == Identity::Patched && !OfferWayBack(window, image, block, match, path)) {
      return;
    }
    if (match.Shift != 0) {
      window.ShowNotice(Joined({kHeaderLead, NamePart(path),
                                match.Shift > 0 ? kHeaderPresentTail : kHeaderMissingTail}));
    }
  }
  const ByteFile::OpenMode mode =
      block.HasFingerprints ? ByteFile::OpenMode::SoleWriter : ByteFile::OpenMode::ReadWrite;
  if (CheckWritable(window, path, mode) != Access::Granted) return;
  ListPair(image, block, match.Pair, window.Records());
  Chosen.Payload = image.Digest();
  Chosen.Pair = match.Pair;
  Chosen.Shift = match.Shift;
  window.SetPatchButtonEnabled(true);
  window.SetStatus(kFileChosenStatus);
}

// The open-file dialog's filter: each original's name the block gives, in
// order, then every file; and the first of them that stands in the start
// directory, for its file-name field.
struct DialogChoice {
  Text Filter;
  Text Suggestion;
};
DialogChoice DialogChoices() {
  DialogChoice choice;
  for (size_t i = 0; OwnCheckBlock && i < OwnCheckBlock->PairCount(); ++i) {
    const Text& name = OwnCheckBlock->Pair(i).Name;
    bool known = name.empty();
    for (size_t j = 0; j < i; ++j) known = known || OwnCheckBlock->Pair(j).Name == name;
    if (known) continue;
    choice.Filter += Joined({name, "|", name, "|"});
    if (choice.Suggestion.empty()) {
      const Text& folder = StartDirectory;
      const bool delimited = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
      const Text candidate = Joined({folder, delimited ? "" : kNameDelimiter, name});
      if (IsExistingFile(candidate)) choice.Suggestion = candidate;
    }
  }
  choice.Filter += kOpenDialogFilter;
  return choice;
}

}  // namespace

void ForgetChoice() {
  FileChosen = false;
  Chosen = Choice{};
}

void ChooseAndList(PatchWindow& window) {
  ForgetChoice();
  const DialogChoice choice = DialogChoices();
  if (!window.AskForOriginalFile(choice.Filter, kOpenDialogTitle, choice.Suggestion)) {
    window.ShowNotice(kChooseOriginalNotice);
    return;
  }
  ChooseNamedFile(window, window.ChosenPath());
}

void ChooseNamedFile(PatchWindow& window, const Text& path) {
  // Named by its short name, the file would miss a journal its long name left.
  const Text originalPath = LongPathName(path);
  ForgetChoice();
  // Patched itself, a journal would lose the file's way back.
  if (IsJournalFile(originalPath)) {
    Refuse(window, kChooseOriginalNotice);
    return;
  }
  FileChosen = true;
  Chosen.Path = originalPath;
  window.Records().SetRowCount(0);
  // The dialog may have left the folder of the chosen file current.
  ChangeDirectory(StartDirectory);
  const WorkingCopyScope scope;
  if (!MakeWorkingCopy()) {
    window.ShowNotice(NotMadeNotice(WorkingCopyName()));
    ForgetChoice();
    return;
  }
  PayloadImage image;
  ReadWorkingCopy(image);
  if (!FindPayload(window, image, InvalidNotices::PayloadOnly)) return;
  std::optional<CheckBlock> block;
  // A damaged block of ours is a damaged patch: nothing is done to the file,
  // not even a journal's playback.
  if (image.Block(block) != BlockFault::None) {
    Refuse(window, kDamagedBlockNotice);
    return;
  }
  if (!RecoverIfInterrupted(window, originalPath, block.has_value())) return;
  if (block) {
    ChooseWithBlock(window, image, *block, originalPath);
  } else {
    ChooseWithoutBlock(window, image, originalPath);
  }
}

void ApplyPatch(PatchWindow& window) {
  if (!FileChosen) {
    window.ShowNotice(kChooseOriginalNotice);
    return;
  }
  const Choice choice = Chosen;
  const Text& originalPath = choice.Path;
  RecordTable& table = window.Records();
  table.SetRowCount(0);
  ChangeDirectory(StartDirectory);
  // Made afresh: the listing removed its own copy when it ended.
  const WorkingCopyScope scope;
  if (!MakeWorkingCopy()) {
    window.ShowNotice(NotMadeNotice(WorkingCopyName()));
    return;
  }
  const Text workingCopyPath = WorkingCopyPath();
  PayloadImage image;
  ReadWorkingCopy(image);
  // Another patch executable in this one's place since the choice: nothing
  // of it is applied, and no backup is made for it.
  if (image.Digest() != choice.Payload) {
    Refuse(window, kPayloadChangedNotice);
    return;
  }
  if (!FindPayload(window, image, InvalidNotices::ScanCountFirst)) return;
  // Every record is read and checked before the first byte is written, so a
  // damaged payload leaves the original as it was.
  std::optional<CheckBlock> check;
  if (image.Block(check) != BlockFault::None) {
    Refuse(window, kDamagedBlockNotice);
    return;
  }
  const PairCheck* const pair = check ? &check->Pair(choice.Pair) : nullptr;
  if (check) {
    ListPair(image, *check, choice.Pair, table);
  } else {
    image.ListInto(table);
  }
  const bool fingerprinted = HasFingerprints(check);
  const Placement placement = pair ? PlacementOf(*pair, choice.Shift) : Placement{};
  const Expected expected = pair ? ExpectedFor(*pair, choice.Shift) : Expected{};

  ByteFile original;
  const CloseOnWayOut closeOriginal(original);
  original.BindName(originalPath);
  Journal journal(originalPath);
  std::optional<WritePlan> plan;
  BackupStep backup;
  if (fingerprinted) {
    // From the check to the last write nobody else may write the file, and
    // the result is known to be right before the first byte is written.
    if (OpenPastObstacles(window, original, originalPath, ByteFile::OpenMode::SoleWriter) !=
        Access::Granted) {
      return;
    }
    plan.emplace(table, original.FileSize(), kWindowLimits, placement);
    const FilePrediction prediction = PredictResult(original, *plan, &window, expected.Skip);
    // The choice found the original here: whatever stands here now (another
    // release's original, the result) was put in its place since.
    if (prediction.Now != expected.Original) {
      Refuse(window, Joined({kFileLead, NamePart(originalPath), kChangedSinceChoiceTail}));
      return;
    }
    if (!plan->Fits() || prediction.Result != expected.Patched) {
      Refuse(window, kDamagedPatchNotice);
      return;
    }
    if (!journal.Create()) {
      Refuse(window, JournalFailedNotice(originalPath));
      return;
    }
    backup = BackUpIfAsked(window, originalPath, &original, journal);
    if (!backup.GoOn) return;
  } else {
    if (!journal.Create()) {
      Refuse(window, JournalFailedNotice(originalPath));
      return;
    }
    backup = BackUpIfAsked(window, originalPath, nullptr, journal);
    if (!backup.GoOn) return;
    if (check) {
      if (OpenPastObstacles(window, original, originalPath, ByteFile::OpenMode::ReadWrite) !=
          Access::Granted) {
        return;
      }
    } else {
      original.OpenExisting();
    }
    plan.emplace(table, original.FileSize(), kWindowLimits, placement);
  }
  journal.Save(original, *plan);
  WriteRecords(original, *plan);
  original.Flush();
  journal.Finish();
  original.CloseByteFile();

  // Success is told only once the file is closed, and with a block only
  // when the file reads back as the one the patch makes.
  const bool asExpected =
      !fingerprinted || FingerprintOfNamed(originalPath, window, expected.Skip) == expected.Patched;
  if (asExpected) {
    window.ShowNotice(kDoneNotice);
  } else if (backup.MadeName.empty()) {
    window.ShowNotice(kNotAsExpectedNotice);
  } else {
    window.ShowNotice(
        Joined({kNotAsExpectedNotice, kLineBreak, kBackupMadeNotice, backup.MadeName}));
  }
  if (!RemoveWorkingCopy()) {
    window.ShowNotice(Joined({kRemoveFailedBefore, workingCopyPath, kRemoveFailedAfter}));
  }
  window.SetPatchButtonEnabled(false);
  if (asExpected) {
    window.SetStatus(kDoneStatus);
  } else {
    ForgetChoice();
    window.SetStatus(kWaitingStatus);
  }
}
