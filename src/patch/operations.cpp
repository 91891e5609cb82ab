#include "patch/operations.h"

#include <optional>
#include <string>
#include <utility>

#include "base/text.h"
#include "base/texts.h"
#include "host/byte_file.h"
#include "host/host.h"
#include "patch/backup_copy.h"
#include "patch/check_block.h"
#include "patch/journal.h"
#include "patch/payload_image.h"
#include "patch/record_writer.h"
#include "patch/result_prediction.h"
#include "patch/working_copy.h"
#include "patch/write_plan.h"

bool FileChosen = false;
std::string StartDirectory;
Choice Chosen;

namespace {

std::string NotMadeNotice(const std::string& fileName) {
  return Joined({kCopyFailedBefore, fileName, kCopyFailedAfter});
}

struct BackupStep {
  bool GoOn;
  std::string MadeName;  // the backup's file name; empty when none was made
};

// The backup, if one was asked for, and its notice. GoOn is false when it
// was asked for and could not be made. It is read through open, when given.
BackupStep BackUpIfAsked(PatchWindow& window, const std::string& originalPath, ByteFile* open) {
  if (!window.IsBackupChecked()) return {true, {}};
  ChangeDirectory(StartDirectory);
  const BackupOutcome backup = MakeBackup(originalPath, open);
  if (!backup.Made) {
    window.ShowNotice(NotMadeNotice(NamePart(backup.Path)));
    return {false, {}};
  }
  std::string name = NamePart(backup.Path);
  window.ShowNotice(Joined({kBackupMadeNotice, name}));
  return {true, std::move(name)};
}

bool HasFingerprints(const std::optional<CheckBlock>& check) {
  return check && check->HasFingerprints;
}

Fingerprint FingerprintOfNamed(const std::string& path, ReadObserver& observer) {
  ByteFile file;
  file.BindName(path);
  file.OpenForReading();
  const CloseOnWayOut close(file);
  const Fingerprint fingerprint = FingerprintOf(file, &observer);
  file.CloseByteFile();
  return fingerprint;
}

// "300 байт, CRC32 0000ABCD"
std::string FingerprintText(const Fingerprint& fingerprint) {
  return Joined({UnsignedDecimalText(fingerprint.Size), kSizeTail, HexText8(fingerprint.Crc32)});
}

// Nothing when the file is the one the block was made for; otherwise the
// notice that refuses it.
std::optional<std::string> Refusal(const CheckBlock& check, const Fingerprint& file) {
  if (file == check.Original) return std::nullopt;
  if (file == check.Patched) return std::string(kAlreadyPatchedNotice);
  return Joined({kWrongFileNotice, kLineBreak, kExpectedLead, FingerprintText(check.Original),
                 kLineBreak, kChosenLead, FingerprintText(file)});
}

// A refused file is no choice: patching needs another one.
void Refuse(PatchWindow& window, std::string_view notice) {
  window.ShowNotice(notice);
  ForgetChoice();
  window.SetPatchButtonEnabled(false);
  window.SetStatus(kWaitingStatus);
}

std::string JournalFailedNotice(const std::string& originalPath) {
  return Joined({kJournalFailedBefore, NamePart(JournalName(originalPath)), kJournalFailedMiddle,
                 NamePart(originalPath), kJournalFailedAfter});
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

// A journal left beside the file by an apply that never finished is played
// back before anything else looks at the file.
void RecoverIfInterrupted(PatchWindow& window, const std::string& path) {
  if (RecoverFile(path, &window) == Recovery::Restored) {
    window.ShowNotice(Joined({kRecoveredBefore, NamePart(path), kRecoveredAfter}));
  }
}

}  // namespace

void ForgetChoice() {
  FileChosen = false;
  Chosen = Choice{};
}

void ChooseAndList(PatchWindow& window) {
  ForgetChoice();
  if (!window.AskForOriginalFile(kOpenDialogFilter, kOpenDialogTitle)) {
    window.ShowNotice(kChooseOriginalNotice);
    return;
  }
  ChooseNamedFile(window, window.ChosenPath());
}

void ChooseNamedFile(PatchWindow& window, const std::string& path) {
  const std::string originalPath = path;
  ForgetChoice();
  FileChosen = true;
  Chosen.Path = originalPath;
  RecordTable& table = window.Records();
  table.SetRowCount(0);
  // The dialog may have left the folder of the chosen file current.
  ChangeDirectory(StartDirectory);
  RecoverIfInterrupted(window, originalPath);
  const WorkingCopyScope scope;
  if (!MakeWorkingCopy()) {
    window.ShowNotice(NotMadeNotice(WorkingCopyName()));
    ForgetChoice();
    return;
  }

  PayloadImage image;
  ReadWorkingCopy(image);
  if (!FindPayload(window, image, InvalidNotices::PayloadOnly)) return;
  // Opened only to learn early that it can be written.
  ByteFile original;
  original.BindName(originalPath);
  original.OpenExisting();
  const CloseOnWayOut closeOriginal(original);
  const std::optional<CheckBlock> check = image.ListInto(table);
  std::optional<Fingerprint> chosen;
  if (HasFingerprints(check)) chosen = FingerprintOf(original, &window);
  original.CloseByteFile();
  if (chosen) {
    if (const std::optional<std::string> refusal = Refusal(*check, *chosen)) {
      Refuse(window, *refusal);
      return;
    }
  }

  Chosen.Payload = image.Digest();
  Chosen.Check = check;
  window.SetPatchButtonEnabled(true);
  window.SetStatus(kFileChosenStatus);
}

void ApplyPatch(PatchWindow& window) {
  if (!FileChosen) {
    window.ShowNotice(kChooseOriginalNotice);
    return;
  }
  const Choice choice = Chosen;
  const std::string& originalPath = choice.Path;
  RecordTable& table = window.Records();
  table.SetRowCount(0);
  ChangeDirectory(StartDirectory);
  // Made afresh: the listing removed its own copy when it ended.
  const WorkingCopyScope scope;
  if (!MakeWorkingCopy()) {
    window.ShowNotice(NotMadeNotice(WorkingCopyName()));
    return;
  }
  const std::string workingCopyPath = WorkingCopyPath();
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
  const std::optional<CheckBlock> check = image.ListInto(table);
  const bool fingerprinted = HasFingerprints(check);

  ByteFile original;
  const CloseOnWayOut closeOriginal(original);
  original.BindName(originalPath);
  Journal journal(originalPath);
  std::optional<WritePlan> plan;
  BackupStep backup;
  if (fingerprinted) {
    // From the check to the last write nobody else may write the file, and
    // the result is known to be right before the first byte is written.
    original.OpenAsSoleWriter();
    plan.emplace(table, original.FileSize());
    const FilePrediction prediction = PredictResult(original, *plan, &window);
    if (const std::optional<std::string> refusal = Refusal(*check, prediction.Now)) {
      Refuse(window, *refusal);
      return;
    }
    if (prediction.Result != check->Patched) {
      Refuse(window, kDamagedPatchNotice);
      return;
    }
    if (!journal.Create()) {
      Refuse(window, JournalFailedNotice(originalPath));
      return;
    }
    backup = BackUpIfAsked(window, originalPath, &original);
    if (!backup.GoOn) return;
  } else {
    if (!journal.Create()) {
      Refuse(window, JournalFailedNotice(originalPath));
      return;
    }
    backup = BackUpIfAsked(window, originalPath, nullptr);
    if (!backup.GoOn) return;
    original.OpenExisting();
    plan.emplace(table, original.FileSize());
  }
  journal.Save(original, *plan);
  WriteRecords(original, *plan);
  original.Flush();
  journal.Finish();
  original.CloseByteFile();

  // Success is told only once the file is closed, and with a block only
  // when the file reads back as the one the patch makes.
  const bool asExpected =
      !fingerprinted || FingerprintOfNamed(originalPath, window) == check->Patched;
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
