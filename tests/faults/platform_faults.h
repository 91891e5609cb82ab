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

// A folder of the system's own in which this process can make nothing, ending
// with a delimiter: where a read-only attribute would not do (Windows ignores
// it on folders, Wine too, and root ignores permissions), one the system
// itself refuses.
std::string ReadOnlyFolder();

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

// A program running in a process of its own, started with these arguments.
// Ended by force when the object goes while it still runs.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::vector<std::string>& arguments);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool Started() const { return id_ != 0; }
  unsigned long Id() const { return id_; }
  // Ends it at once, as a user's task manager or a crash would, and waits.
  void Kill();
  // Waits for its end; its exit status, or -1 when it was not started or
  // did not end normally.
  int Wait();

 private:
  unsigned long id_ = 0;
  FileHandle process_;  // Windows only
  bool ended_ = false;
  int status_ = -1;
};

// Runs a program in a process of its own with these arguments and waits for
// it; its exit status, or -1 when it could not be started.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments);
