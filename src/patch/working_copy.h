// The working copy: a copy of the patch executable, from which the payload
// is read where the executable cannot be read directly (the choice reads the
// running executable itself, opened for reading and shared, and keeps what
// it read until the apply has written it). It lies in a folder of this
// process's own in the user's temporary folder, so that another patch
// executable of the same name, running at the same time, never touches it;
// it is named after the executable's file name with "_backup" appended
// (fix.exe gives fix.exe_backup). It exists only while an operation runs. A
// lock file in the folder tells, while this process lives, that the folder
// is in use; a folder whose process is gone (killed, crashed) is removed by
// the next choice. When no folder of ours can be had in the temporary
// folder (missing, read-only, full, every name taken), the executable itself
// is read instead, for reading only.
#pragma once

#include "base/text.h"
#include "base/way_out.h"
#include "host/byte_file.h"

// The executable whose payload the operations read: the running one, unless
// a test has named another.
Text PatchExecutablePath();
// Names the executable to read instead of the running one; empty text goes
// back to the running one.
void SetPatchExecutablePath(Text path);
// Has the operations read the executable itself, opened for reading and
// shared, and never copy it: for a caller (mkpatch) whose executable nobody
// replaces while it runs, so that nothing of it lies in the temporary folder.
void ReadPatchExecutableInPlace(bool inPlace);
// Has the choice read a working copy even where the executable can be read
// directly, as where it cannot: for the tests of the copy and its fallbacks.
void ReadPatchExecutableThroughCopy(bool throughCopy);

// How many folder names a working copy tries: tesselk-<process number>, then
// with "-2" and on appended, up to this number.
inline constexpr int kWorkingCopyFolderNames = 8;
// The n-th of them (from 1) in the temporary folder, ending with a delimiter.
Text WorkingCopyFolderChoice(int n);
// The lock file each of them holds while its process lives.
inline constexpr const char* kWorkingCopyLockName = "tesselk.lock";

// File name of the working copy, without its folder.
Text WorkingCopyName();
// The folder of the working copy last made, ending with a delimiter; empty
// before the first.
Text WorkingCopyFolder();
// The file the operations read: the working copy, or the executable itself
// while it is read in place of a copy.
Text WorkingCopyPath();

// For the choice, which reads the executable directly wherever it can:
// removes the folders that processes gone since left in the temporary folder
// (not while the executable is read in place), then opens the executable
// itself in WorkingCopyFile(), for reading and shared, as the start-up reads
// it, so that the way out of a working copy closes it, and returns that file.
// Null, with nothing open, when it cannot be opened or a test asks for the
// copy. Never raises.
ByteFile* OpenPatchExecutableDirectly();
// Removes the folders that processes gone since left, as above, then copies
// the executable into a new folder of this process's own, giving the copy
// normal attributes (a read-only executable would otherwise give a copy that
// cannot be removed); failing that, the executable is read in place. Never
// raises; false only when the executable itself cannot be found.
bool MakeWorkingCopy();
// The working copy's file, which the operations open and read. Removing the
// working copy closes it first: an error report comes from where the error
// arose, while it may still be open.
ByteFile& WorkingCopyFile();

// Closes the working copy's file, removes the working copy, then its lock
// and folder. True when the copy was removed, and when there was none of
// ours to remove: the executable read in place is never removed. A copy that
// cannot be removed keeps its folder, which a later run removes once the
// folder is a day old.
bool RemoveWorkingCopy() noexcept;

// Whether a copy of ours is made and not yet removed, or the executable is
// being read in its place: what the tests' way out checks is gone.
bool WorkingCopyIsMade();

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
