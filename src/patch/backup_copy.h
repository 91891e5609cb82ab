// The backup of the original file, beside it.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "host/byte_file.h"

struct BackupOutcome {
  bool Made;
  // The backup's full path, or the name that could not be made.
  Text Path;
};

// Bounds the search: with this many backups of one file taken, the backup fails.
inline constexpr int32_t kLastBackupNumber = 9999;

// The backup's name of that number: game.dat_backup for 1, game.dat_backup2 for 2.
Text BackupName(std::string_view originalPath, int32_t number);

// Copies the original onto the first free name of game.dat_backup,
// game.dat_backup2, game.dat_backup3, ... An existing file is never replaced,
// not even one that appears while the copy is made. The copy is written
// under a name of its own first (JournalCopyName, which the journal names
// meanwhile) and named when it is whole, so that a backup cut short never
// passes for one. It is read through open
// when that is given (a file this process holds, which another open might
// not get), else from the named file. Never raises.
BackupOutcome MakeBackup(const Text& originalPath, ByteFile* open);
