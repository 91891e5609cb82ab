// Faults that need the platform's own calls.
#pragma once

#include <string>
#include <vector>

#include "host/file_handle.h"

// Points the user's folder for temporary files (TMPDIR; on Windows TMP and
// TEMP) at folder, so that the working copy is made there. Returns what it
// was before, for RestoreTemporaryFolder.
struct SavedTemporaryFolder {
  bool wasSet[2] = {false, false};
  std::string values[2];
};
SavedTemporaryFolder SetTemporaryFolder(const std::string& folder);
void RestoreTemporaryFolder(const SavedTemporaryFolder& saved);

// Holds a file open as another program may: sharing it with nobody, or
// letting others read and write it but not delete it. Only Windows has such
// holds; elsewhere Holds() is false.
enum class Sharing { Nothing, ReadingAndWriting };
class FileHold {
 public:
  FileHold(const std::string& path, Sharing sharing);
  ~FileHold();
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;

  bool Holds() const { return handle_.IsValid(); }

 private:
  FileHandle handle_;
};

// Whether this platform has such holds.
bool CanHoldFiles();

// Runs a program in a process of its own with these arguments and waits for
// it; its exit status, or -1 when it could not be started.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments);
