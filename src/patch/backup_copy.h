// The backup of the original file, beside it.
#pragma once

#include "base/text.h"
#include "host/byte_file.h"

struct BackupOutcome {
  bool Made;
  // The backup's full path, or the name that could not be made.
  Text Path;
};

// Copies the original onto the first free name of game.dat_backup,
// game.dat_backup2, game.dat_backup3, ... An existing file is never replaced,
// not even one that appears while the copy is made. The copy is written
// under a name of its own first (JournalCopyName) and named when it is whole,
// so that a backup cut short never passes for one. It is read through open
// when that is given (a file this process holds, which another open might
// not get), else from the named file. Never raises.
BackupOutcome MakeBackup(const Text& originalPath, ByteFile* open);
