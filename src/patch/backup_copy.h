// The backup of the original file, beside it.
#pragma once

#include <string>

struct BackupOutcome {
  bool Made;
  // The backup's full path, or the name that could not be made.
  std::string Path;
};

// Copies the original onto the first free name of game.dat_backup,
// game.dat_backup2, game.dat_backup3, ... An existing file is never replaced,
// not even one that appears while the copy is made. Never throws.
BackupOutcome MakeBackup(const std::string& originalPath);
