// The working copy: a copy of the patch executable, from which the payload is
// read, so that the running executable itself is never opened. It lies in a
// folder of this process's own in the user's temporary folder, so that
// another patch executable of the same name, running at the same time, never
// touches it; it is named after the executable's file name with "_backup"
// appended (fix.exe gives fix.exe_backup). It exists only while an operation
// runs.
#pragma once

#include <string>

#include "base/way_out.h"
#include "host/byte_file.h"

// The executable whose payload the operations read: the running one, unless
// a test has named another.
std::string PatchExecutablePath();
// Names the executable to read instead of the running one; empty text goes
// back to the running one.
void SetPatchExecutablePath(std::string path);

// File name of the working copy, without its folder.
std::string WorkingCopyName();
// The folder of this process's working copy, ending with a delimiter.
std::string WorkingCopyFolder();
// Full path of the working copy.
std::string WorkingCopyPath();

// Copies the executable onto the working copy, replacing a file left there
// by an earlier run, and gives the copy normal attributes (a read-only
// executable would otherwise give a copy that cannot be removed). Never
// raises; false when the copy could not be made.
bool MakeWorkingCopy();
// The working copy's file, which the operations open and read. Removing the
// working copy closes it first: an error report comes from where the error
// arose, while it may still be open.
ByteFile& WorkingCopyFile();

// Closes the working copy's file, removes the working copy, then its folder
// if that is empty. True when the copy itself was removed.
bool RemoveWorkingCopy() noexcept;

// Called right after each working copy is made; tests hold an operation
// there. Null for none.
void SetWorkingCopyMadeHook(void (*hook)());

// Removes the working copy when it goes, and on the way out of a raised
// error, on every way out of an operation.
class WorkingCopyScope {
 public:
  WorkingCopyScope() { wayOut_.Arm(); }
  ~WorkingCopyScope() { RemoveWorkingCopy(); }
  WorkingCopyScope(const WorkingCopyScope&) = delete;
  WorkingCopyScope& operator=(const WorkingCopyScope&) = delete;

 private:
  static void Remove(void*) { RemoveWorkingCopy(); }
  WayOutStep wayOut_{&Remove, nullptr};
};
