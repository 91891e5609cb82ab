#include <cstdlib>

#include "platform_faults.h"

SavedTemporaryFolder SetTemporaryFolder(const std::string& folder) {
  SavedTemporaryFolder saved;
  if (const char* value = std::getenv("TMPDIR")) {
    saved.wasSet[0] = true;
    saved.values[0] = value;
  }
  setenv("TMPDIR", folder.c_str(), 1);
  return saved;
}

void RestoreTemporaryFolder(const SavedTemporaryFolder& saved) {
  if (saved.wasSet[0]) {
    setenv("TMPDIR", saved.values[0].c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

FileHold::FileHold(const std::string&, Sharing) {}
FileHold::~FileHold() = default;

bool CanHoldFiles() {
  return false;
}
