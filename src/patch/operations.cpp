#include "patch/operations.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/texts.h"
#include "host/byte_file.h"
#include "host/host.h"
#include "patch/backup_copy.h"
#include "patch/check_block.h"
#include "patch/patch_reader.h"
#include "patch/payload_locator.h"
#include "patch/record_list.h"
#include "patch/record_writer.h"
#include "patch/working_copy.h"

bool FileChosen = false;
std::optional<CheckBlock> ChosenCheck;
std::string ChosenOriginal;
std::string StartDirectory;

namespace {

void OpenNamed(ByteFile& file, const std::string& name) {
  file.BindName(name);
  file.OpenExisting();
}

std::string NotMadeNotice(const std::string& fileName) {
  return Joined({kCopyFailedBefore, fileName, kCopyFailedAfter});
}

struct BackupStep {
  bool GoOn;
  std::string MadeName;  // the backup's file name; empty when none was made
};

// The backup, if one was asked for, and its notice. GoOn is false when it
// was asked for and could not be made.
BackupStep BackUpIfAsked(PatchWindow& window, const std::string& originalPath) {
  if (!window.IsBackupChecked()) return {true, {}};
  ChangeDirectory(StartDirectory);
  const BackupOutcome backup = MakeBackup(originalPath);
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
void Refuse(PatchWindow& window, const std::string& notice) {
  window.ShowNotice(notice);
  ForgetChoice();
  window.SetPatchButtonEnabled(false);
  window.SetStatus(kWaitingStatus);
}

// Applying shows the scan's count before the notice of an invalid payload.
enum class InvalidNotices { PayloadOnly, ScanCountFirst };

// Opens the working copy and finds its payload. An invalid one is shown, the
// choice undone and the copy closed; then there is no location.
std::optional<PayloadLocation> OpenPayload(PatchWindow& window, ByteFile& workingCopy,
                                           const std::string& workingCopyPath,
                                           InvalidNotices notices) {
  workingCopy.BindName(workingCopyPath);
  workingCopy.OpenForReading();
  const PayloadLocation payload = LocatePayload(workingCopy);
  if (payload.Result != PayloadResult::Invalid) return payload;
  if (notices == InvalidNotices::ScanCountFirst) {
    window.ShowNotice(DecimalText(static_cast<int32_t>(payload.ScanCount)));
  }
  window.ShowNotice(kInvalidPayloadNotice);
  ForgetChoice();
  workingCopy.CloseByteFile();
  return std::nullopt;
}

}  // namespace

void ForgetChoice() {
  FileChosen = false;
  ChosenCheck.reset();
  ChosenOriginal.clear();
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
  ChosenOriginal = originalPath;
  RecordTable& table = window.Records();
  table.SetRowCount(0);
  // The dialog may have left the folder of the chosen file current.
  ChangeDirectory(StartDirectory);
  const WorkingCopyScope scope;
  if (!MakeWorkingCopy()) {
    window.ShowNotice(NotMadeNotice(WorkingCopyName()));
    ForgetChoice();
    return;
  }

  ByteFile& workingCopy = WorkingCopyFile();
  const std::optional<PayloadLocation> payload =
      OpenPayload(window, workingCopy, WorkingCopyPath(), InvalidNotices::PayloadOnly);
  if (!payload) return;
  // Opened only to learn early that it can be written.
  ByteFile original;
  OpenNamed(original, originalPath);
  PatchReader reader(workingCopy, payload->FirstRecord);
  ListRecordRows(reader, table);
  ChosenCheck = ReadCheckBlock(workingCopy, reader.Position());
  std::optional<Fingerprint> chosen;
  if (HasFingerprints(ChosenCheck)) chosen = FingerprintOf(original, &window);
  workingCopy.CloseByteFile();
  original.CloseByteFile();
  if (chosen) {
    if (const std::optional<std::string> refusal = Refusal(*ChosenCheck, *chosen)) {
      Refuse(window, *refusal);
      return;
    }
  }

  window.SetPatchButtonEnabled(true);
  window.SetStatus(kFileChosenStatus);
}

void ApplyPatch(PatchWindow& window) {
  if (!FileChosen) {
    window.ShowNotice(kChooseOriginalNotice);
    return;
  }
  const std::string originalPath = ChosenOriginal;
  // The file may have changed since it was chosen; a refused one gets no backup.
  if (HasFingerprints(ChosenCheck)) {
    if (const std::optional<std::string> refusal =
            Refusal(*ChosenCheck, FingerprintOfNamed(originalPath, window))) {
      Refuse(window, *refusal);
      return;
    }
  }
  const BackupStep backup = BackUpIfAsked(window, originalPath);
  if (!backup.GoOn) return;

  RecordTable& table = window.Records();
  table.SetRowCount(0);
  // Made afresh: the listing removed its own copy when it ended.
  const WorkingCopyScope scope;
  if (!MakeWorkingCopy()) {
    window.ShowNotice(NotMadeNotice(WorkingCopyName()));
    return;
  }
  const std::string workingCopyPath = WorkingCopyPath();
  ByteFile& workingCopy = WorkingCopyFile();
  const std::optional<PayloadLocation> payload =
      OpenPayload(window, workingCopy, workingCopyPath, InvalidNotices::ScanCountFirst);
  if (!payload) return;
  ByteFile original;
  OpenNamed(original, originalPath);
  // Every record is read and checked before the first byte is written, so a
  // damaged payload leaves the original as it was.
  PatchReader reader(workingCopy, payload->FirstRecord);
  const std::vector<PatchRecord> records = ListRecords(reader, table);
  // The block that counts is this copy's; a block other than the one the
  // choice was checked against has the original checked again.
  const std::optional<CheckBlock> check = ReadCheckBlock(workingCopy, reader.Position());
  const bool fingerprinted = HasFingerprints(check);
  if (fingerprinted && !(HasFingerprints(ChosenCheck) && ChosenCheck->Original == check->Original &&
                         ChosenCheck->Patched == check->Patched)) {
    if (const std::optional<std::string> refusal =
            Refusal(*check, FingerprintOf(original, &window))) {
      workingCopy.CloseByteFile();
      original.CloseByteFile();
      Refuse(window, *refusal);
      return;
    }
  }
  WriteRecords(original, records, table);
  workingCopy.CloseByteFile();
  original.CloseByteFile();

  // Success is told only once both files are closed, and with a block only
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
