#include "patch/backup_copy.h"

#include "base/text.h"
#include "base/texts.h"
#include "host/host.h"

namespace {

// Bounds the search: with this many backups of one file taken, the backup fails.
constexpr int32_t kLastBackupNumber = 9999;

std::string BackupName(const std::string& originalPath, int32_t number) {
  if (number <= 1) return Joined({originalPath, kBackupSuffix});
  return Joined({originalPath, kBackupSuffix, DecimalText(number)});
}

}  // namespace

BackupOutcome MakeBackup(const std::string& originalPath) {
  for (int32_t number = 1; number <= kLastBackupNumber; ++number) {
    std::string target = BackupName(originalPath, number);
    switch (CopyFileToNew(originalPath, target)) {
      case NewCopyResult::Copied:
        return BackupOutcome{true, std::move(target)};
      case NewCopyResult::TargetExists:
        break;
      case NewCopyResult::Failed:
        return BackupOutcome{false, std::move(target)};
    }
  }
  return BackupOutcome{false, BackupName(originalPath, 1)};
}
