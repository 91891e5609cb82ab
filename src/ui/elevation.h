// Running the patch executable with an administrator's rights.
#pragma once

#include "base/text.h"

// Whether this process runs elevated already (a full administrator's token;
// on systems without such tokens, never).
bool ProcessRunsElevated();

// What the elevated copy is given on its command line: the file, quoted,
// after "--backup" when a backup was asked for, so that it is asked for there
// too.
inline constexpr char kBackupArgument[] = "--backup";
Text ElevatedCopyArguments(const Text& file, bool backup);

// Starts the running executable again through the system's request for an
// administrator's rights, with those arguments and folder as its current
// directory. True once it has started.
bool StartElevatedCopy(const Text& file, bool backup, const Text& folder);
