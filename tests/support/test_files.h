// Files with given bytes in a folder of the test's own, written with the
// standard library and the platform, so that the host layer is never its own
// witness. Paths are UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"

// The separator of the platform the tests run on.
extern const char kSeparator;

// A UTF-8 path as the standard library takes it (a plain string would be
// read in the ANSI code page on Windows).
std::filesystem::path FsPath(std::string_view utf8);
// Twelve hexadecimal digits no other running test is likely to draw.
std::string RandomTag();
// The user's temporary folder, without a trailing separator.
std::string TemporaryFolder();
// Removes a folder with everything in it, read-only files included.
void RemoveTree(const std::string& folder);

// A fresh folder in the user's temporary folder, removed with all it holds
// when the object goes.
class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  // Full path of a name in the folder.
  std::string Path(std::string_view name) const;
  // The folder itself, without a trailing separator.
  std::string Folder() const;
  // Writes a file of the given bytes in the folder and returns its path.
  std::string Write(std::string_view name, ByteView bytes) const;
  // Names in the folder, sorted.
  std::vector<std::string> Names() const;
  // A text no other folder of any running test uses.
  const std::string& Tag() const { return tag_; }

 private:
  std::string tag_;
  std::string path_;  // ends with a separator
};

// Says that a file the test needs could not be made. The GoogleTest
// programs fail the test (file_failure_fails_test.cpp); the fuzz targets
// end the process.
void ReportFileFailure(const std::string& what);

// Creates or replaces the file; reports the failure and returns false when
// it cannot.
bool WriteFile(const std::string& path, ByteView bytes);
// The whole file; empty when it cannot be read.
Bytes ReadFile(const std::string& path);
// The same, as text.
std::string ReadText(const std::string& path);
// A file or a folder.
bool Exists(const std::string& path);
void RemoveIfPresent(const std::string& path);
bool MakeFolder(const std::string& path);
// Names in the folder, in UTF-8.
std::vector<std::string> FolderEntries(const std::string& folder);
// Windows: the read-only attribute. POSIX: no write permission for anybody.
bool MarkReadOnly(const std::string& path);
bool ClearReadOnly(const std::string& path);

// Bytes the file system has set aside for the file. Wine answers with the
// file's length, so there only a small volume shows a missing reservation.
uint64_t AllocatedSize(const std::string& path);
// A number no other running process uses.
unsigned long ProcessNumber();
// Sets a file's or a folder's last-write time this many seconds back.
bool SetWrittenAgo(const std::string& path, uint32_t seconds);

#ifdef _WIN32
// Keeps the file open with no sharing at all, as another program may.
class UnsharedHold {
 public:
  explicit UnsharedHold(const std::string& path);
  ~UnsharedHold();
  UnsharedHold(const UnsharedHold&) = delete;
  UnsharedHold& operator=(const UnsharedHold&) = delete;
  bool held() const;

 private:
  void* handle_;
};
#endif
