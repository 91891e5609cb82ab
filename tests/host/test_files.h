// File helpers for the host tests, written straight against the platform so
// that the layer under test is never its own witness.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

// The separator of the platform the tests run on.
extern const char kSeparator;

bool MakeFolder(const std::string& name);
// Removes the folder and everything in it, read-only files included.
void RemoveTree(const std::string& name);
// Creates the file or replaces its content.
bool WriteBytes(const std::string& name, std::string_view bytes);
// The file's whole content, or nothing when it cannot be read.
std::optional<std::string> ReadBytes(const std::string& name);
// Windows: the read-only attribute. POSIX: no write permission for anybody.
bool MarkReadOnly(const std::string& name);
// Bytes the file system has set aside for the file. Wine answers with the
// file's length, so there only a small volume shows a missing reservation.
uint64_t AllocatedSize(const std::string& name);
// Names in the folder, "." and ".." left out, in UTF-8.
std::vector<std::string> FolderEntries(const std::string& folder);
// A number no other running process uses.
unsigned long ProcessNumber();

#ifdef _WIN32
// Keeps the file open with no sharing at all, as another program may.
class UnsharedHold {
 public:
  explicit UnsharedHold(const std::string& name);
  ~UnsharedHold();
  UnsharedHold(const UnsharedHold&) = delete;
  UnsharedHold& operator=(const UnsharedHold&) = delete;
  bool held() const;

 private:
  void* handle_;
};
#endif

// A fresh folder under TemporaryDirectory(), removed with all it holds.
class TempFolderTest : public ::testing::Test {
 public:
  // The folder's path joined with a name, which may itself hold separators.
  std::string Path(std::string_view name) const;
  // Writes a file of the given bytes in the folder and returns its path.
  std::string File(std::string_view name, std::string_view bytes);

 protected:
  void SetUp() override;
  void TearDown() override;

  std::string folder_;  // ends with the separator
};
