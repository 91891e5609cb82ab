#include "patch/backup_copy.h"

#include "base/text.h"
#include "base/texts.h"
#include "host/host.h"
#include "patch/journal.h"

Text BackupName(std::string_view originalPath, int32_t number) {
  if (number <= 1) return Joined({originalPath, kBackupSuffix});
  return Joined({originalPath, kBackupSuffix, DecimalText(number)});
}

BackupOutcome MakeBackup(const Text& originalPath, ByteFile* open) {
  // A file under this name that the choice left is none of ours: it stays,
  // and the copy is not made.
  const Text part = JournalCopyName(originalPath);
  ByteFile named;
  // The copy asks for memory, which may raise.
  const CloseOnWayOut closeNamed(named);
  if (open == nullptr) {
    named.BindName(originalPath);
    if (named.TryOpen(ByteFile::OpenMode::Read) != 0) {
      return BackupOutcome{false, BackupName(originalPath, 1)};
    }
    open = &named;
  }
  if (CopyOpenFileToNew(*open, part) != NewCopyResult::Copied) {
    return BackupOutcome{false, BackupName(originalPath, 1)};
  }
  named.CloseQuietly();
  for (int32_t number = 1; number <= kLastBackupNumber; ++number) {
    Text target = BackupName(originalPath, number);
    switch (MoveToNewName(part, target)) {
      case MoveResult::Moved:
        return BackupOutcome{true, std::move(target)};
      case MoveResult::TargetExists:
        break;
      case MoveResult::Failed:
        RemoveFile(part);
        return BackupOutcome{false, std::move(target)};
    }
  }
  RemoveFile(part);
  return BackupOutcome{false, BackupName(originalPath, 1)};
}
