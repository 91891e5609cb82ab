// Running the patch executable with an administrator's rights.
#pragma once

#include "base/text.h"

// Whether this process runs elevated already (a full administrator's token;
// on systems without such tokens, never).
bool ProcessRunsElevated();

// Starts the running executable again through the system's request for an
// administrator's rights, with argument (quoted) on its command line and
// folder as its current directory. True once it has started.
bool StartElevatedCopy(const Text& argument, const Text& folder);
