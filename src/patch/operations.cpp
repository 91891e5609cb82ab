#include "patch/operations.h"

#include <optional>
#include <string>
#include <vector>

#include "host/byte_file.h"
#include "host/host.h"
#include "patch/backup_copy.h"
#include "patch/patch_reader.h"
#include "patch/patch_texts.h"
#include "patch/payload_locator.h"
#include "patch/record_list.h"
#include "patch/record_writer.h"
#include "patch/working_copy.h"

bool FileChosen = false;
std::string StartDirectory;

namespace {

void OpenNamed(ByteFile& file, const std::string& name) {
  file.BindName(name);
  file.OpenExisting();
}

std::string NotMadeNotice(const std::string& fileName) {
  return Joined({kCopyFailedBefore, fileName, kCopyFailedAfter});
}

// The backup, if one was asked for, and its notice. False when it was asked
// for and could not be made.
bool BackUpIfAsked(PatchWindow& window, const std::string& originalPath) {
  if (!window.IsBackupChecked()) return true;
  ChangeDirectory(StartDirectory);
  const BackupOutcome backup = MakeBackup(originalPath);
  if (!backup.Made) {
    window.ShowNotice(NotMadeNotice(NamePart(backup.Path)));
    return false;
  }
  window.ShowNotice(Joined({kBackupMadeNotice, NamePart(backup.Path)}));
  return true;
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
  FileChosen = false;
  workingCopy.CloseByteFile();
  return std::nullopt;
}

}  // namespace

void ChooseAndList(PatchWindow& window) {
  FileChosen = false;
  if (!window.AskForOriginalFile(kOpenDialogFilter, kOpenDialogTitle)) {
    window.ShowNotice(kChooseOriginalNotice);
    return;
  }
  FileChosen = true;
  const std::string originalPath = window.ChosenPath();
  RecordTable& table = window.Records();
  table.SetRowCount(0);
  // The dialog may have left the folder of the chosen file current.
  ChangeDirectory(StartDirectory);
  const WorkingCopyScope scope;
  if (!MakeWorkingCopy()) {
    window.ShowNotice(NotMadeNotice(WorkingCopyName()));
    FileChosen = false;
    return;
  }

  ByteFile workingCopy;
  const std::optional<PayloadLocation> payload =
      OpenPayload(window, workingCopy, WorkingCopyPath(), InvalidNotices::PayloadOnly);
  if (!payload) return;
  // Opened only to learn early that it can be written.
  ByteFile original;
  OpenNamed(original, originalPath);
  PatchReader reader(workingCopy, payload->FirstRecord);
  ListRecords(reader, table);
  workingCopy.CloseByteFile();
  original.CloseByteFile();

  window.SetPatchButtonEnabled(true);
  window.SetStatus(kFileChosenStatus);
}

void ApplyPatch(PatchWindow& window) {
  if (!FileChosen) {
    window.ShowNotice(kChooseOriginalNotice);
    return;
  }
  const std::string originalPath = window.ChosenPath();
  if (!BackUpIfAsked(window, originalPath)) return;

  RecordTable& table = window.Records();
  table.SetRowCount(0);
  // Made afresh: the listing removed its own copy when it ended.
  const WorkingCopyScope scope;
  if (!MakeWorkingCopy()) {
    window.ShowNotice(NotMadeNotice(WorkingCopyName()));
    return;
  }
  const std::string workingCopyPath = WorkingCopyPath();
  ByteFile workingCopy;
  const std::optional<PayloadLocation> payload =
      OpenPayload(window, workingCopy, workingCopyPath, InvalidNotices::ScanCountFirst);
  if (!payload) return;
  ByteFile original;
  OpenNamed(original, originalPath);
  // Every record is read and checked before the first byte is written, so a
  // damaged payload leaves the original as it was.
  PatchReader reader(workingCopy, payload->FirstRecord);
  const std::vector<PatchRecord> records = ListRecords(reader, table);
  WriteRecords(original, records, table);

  window.ShowNotice(kDoneNotice);
  workingCopy.CloseByteFile();
  original.CloseByteFile();
  if (!RemoveWorkingCopy()) {
    window.ShowNotice(Joined({kRemoveFailedBefore, workingCopyPath, kRemoveFailedAfter}));
  }
  window.SetPatchButtonEnabled(false);
  window.SetStatus(kDoneStatus);
}
