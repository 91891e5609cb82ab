// The working copy: a copy of the patch executable, from which the payload is
// read, so that the running executable itself is never opened. It lies in the
// user's temporary folder and is named after the executable's file name with
// "_backup" appended (fix.exe gives fix.exe_backup).
#pragma once

#include <string>

// The executable whose payload the operations read: the running one, unless
// a test has named another.
std::string PatchExecutablePath();
// Names the executable to read instead of the running one; empty text goes
// back to the running one.
void SetPatchExecutablePath(std::string path);

// File name of the working copy, without its folder.
std::string WorkingCopyName();
// Full path of the working copy.
std::string WorkingCopyPath();

// Copies the executable onto the working copy, replacing an existing file.
// Never throws; false when the copy could not be made.
bool MakeWorkingCopy();

// Called on the error report's way out, right before the process ends. The
// working copy is shared by every run of the same executable, so it is left
// where it is.
void LeaveWorkingCopyAtExit();
