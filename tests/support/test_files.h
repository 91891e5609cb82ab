// Files with given bytes in a folder of the test's own, written with the
// standard library so that the host layer is never its own witness.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "bytes.h"

// A UTF-8 path as the standard library takes it (a plain string would be
// read in the ANSI code page on Windows).
std::filesystem::path FsPath(std::string_view utf8);
// Twelve hexadecimal digits no other running test is likely to draw.
std::string RandomTag();
// Removes a folder with everything in it, read-only files included.
void RemoveTree(const std::string& folder);

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  // Full path (UTF-8) of a name in the folder.
  std::string Path(std::string_view name) const;
  // A text no other folder of any running test uses.
  const std::string& Tag() const { return tag_; }

 private:
  std::string tag_;
  std::string path_;  // ends with a separator
};

// Creates or replaces the file (UTF-8 path); fails the test when it cannot.
void WriteFile(const std::string& path, const Bytes& bytes);
// The whole file; empty when it cannot be read.
Bytes ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void RemoveIfPresent(const std::string& path);
// Windows: the read-only attribute. POSIX: no write permission for anybody.
void MarkReadOnly(const std::string& path);

// The IoCode of the FileIoError that action raises, or -1 when it raises none.
int32_t IoCodeRaisedBy(const std::function<void()>& action);
