#include "patch/operations.h"

#include <optional>
#include <utility>

#include "base/text.h"
#include "base/texts.h"
#include "host/byte_file.h"
#include "host/host.h"
#include "patch/backup_copy.h"
#include "patch/check_block.h"
#include "patch/identify.h"
#include "patch/journal.h"
#include "patch/obstacles.h"
#include "patch/payload_image.h"
#include "patch/result_prediction.h"
#include "patch/working_copy.h"
#include "patch/working_payload.h"
#include "patch/write_path.h"
#include "patch/write_plan.h"

namespace {

struct BackupStep {
  bool GoOn;
  Text MadeName;  // the backup's file name; empty when none was made
};

// The backup, if one was asked for, and its notice. GoOn is false when it
// was asked for and could not be made. It is read through open, when given.
// The journal names it while it is made, so that a crash leaves nothing of ours.
BackupStep BackUpIfAsked(PatchWindow& window, const Session& session, const Text& originalPath,
                         ByteFile* open, Journal& journal) {
  if (!window.IsBackupChecked()) return {true, {}};
  journal.Announce(JournalCopyName(originalPath));
  ChangeDirectory(session.StartDirectory);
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

}  // namespace

void ApplyPatch(PatchWindow& window, Session& session) {
  if (!session.FileChosen()) {
    window.ShowNotice(kChooseOriginalNotice);
    return;
  }
  // Taken out of the session, which a refusal empties. What the choice read
  // stays there: every refusal below ends the apply before it is used again.
  const ChosenFile chosen = session.Chosen->File;
  const PayloadDigest payload = session.Chosen->Payload;
  ListedPatch* listed = session.Chosen->Listed.get();
  const Text& originalPath = chosen.Path;
  const Match& verdict = chosen.Verdict;
  RecordTable& table = window.Records();
  // Made afresh: the listing removed its own copy when it ended.
  const WorkingCopyScope scope;
  ListedPatch readAgain;
  if (listed == nullptr) {
    // Read through a working copy, the patch is read and listed again, and
    // must be the one listed. Every record is read and checked before the
    // first byte is written, so a damaged payload leaves the original as it was.
    listed = &readAgain;
    if (ReadPatch(window, session, *listed, &payload) == PatchRead::Failed) return;
    ListPair(listed->Image, listed->Block ? &*listed->Block : nullptr, verdict.Pair, table);
  }
  const std::optional<CheckBlock>& check = listed->Block;
  const Text workingCopyPath = WorkingCopyPath();
  const PairCheck* const pair = check ? &check->Pair(verdict.Pair) : nullptr;
  const bool fingerprinted = HasFingerprints(check);
  const Placement placement = pair ? PlacementOf(*pair, verdict.Shift) : Placement{};
  const Expected expected = pair ? ExpectedFor(*pair, verdict.Shift) : Expected{};

  ByteFile original;
  const CloseOnWayOut closeOriginal(original);
  original.BindName(originalPath);
  std::optional<WritePlan> plan;
  // Without a block the file is opened as every patch executable opens it;
  // with fingerprints, from the check to the last write nobody else may write it.
  const auto open = [&] {
    if (!check) {
      original.OpenExisting();
    } else if (OpenPastObstacles(window, session, original, originalPath,
                                 fingerprinted
                                     ? ByteFile::OpenMode::SoleWriter
                                     : ByteFile::OpenMode::ReadWrite) != Access::Granted) {
      return false;
    }
    plan.emplace(table, original.FileSize(), kWindowLimits, placement);
    return true;
  };
  // With fingerprints the result is known to be right before the journal
  // and the backup are made; without, the file is opened after them.
  if (fingerprinted) {
    if (!open()) return;
    const FilePrediction prediction = PredictResult(original, *plan, &window, expected.Skip);
    // The choice found the original here: whatever stands here now (another
    // release's original, the result) was put in its place since.
    if (prediction.Now != expected.Original) {
      Refuse(window, session, Joined({kFileLead, NamePart(originalPath), kChangedSinceChoiceTail}));
      return;
    }
    if (!plan->Fits() || prediction.Result != expected.Patched) {
      Refuse(window, session, kDamagedPatchNotice);
      return;
    }
  }
  Journal journal(originalPath);
  if (!journal.Create()) {
    Refuse(window, session, JournalFailedNotice(originalPath));
    return;
  }
  const BackupStep backup =
      BackUpIfAsked(window, session, originalPath, fingerprinted ? &original : nullptr, journal);
  if (!backup.GoOn || (!fingerprinted && !open())) return;
  const FileWrite writes[] = {{.Through = &journal, .File = &original, .Plan = &*plan}};
  WriteThrough(writes);
  FinishWrites(writes);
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
    session.ForgetChoice();
    window.SetStatus(kWaitingStatus);
  }
}
