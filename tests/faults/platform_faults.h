// Faults that need the platform's own calls.
#pragma once

#include <string>

// Points the user's folder for temporary files (TMPDIR; on Windows TMP and
// TEMP) at folder, so that the working copy is made there. Returns what it
// was before, for RestoreTemporaryFolder.
struct SavedTemporaryFolder {
  bool wasSet[2] = {false, false};
  std::string values[2];
};
SavedTemporaryFolder SetTemporaryFolder(const std::string& folder);
void RestoreTemporaryFolder(const SavedTemporaryFolder& saved);

// Holds a file open without sharing it with anybody, as another program may.
// Only Windows has such holds; elsewhere Holds() is false.
class UnsharedHold {
 public:
  explicit UnsharedHold(const std::string& path);
  ~UnsharedHold();
  UnsharedHold(const UnsharedHold&) = delete;
  UnsharedHold& operator=(const UnsharedHold&) = delete;

  bool Holds() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

// Whether this platform can hold a file without sharing it.
bool CanHoldUnshared();
