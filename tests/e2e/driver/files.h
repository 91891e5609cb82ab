// Files for the checks, named by UTF-8 paths: a fresh folder in the user's
// temp folder that is removed with everything in it, and whole-file reads
// and writes.
#pragma once

#include <optional>
#include <string>

namespace e2e {

class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  // Full path without a trailing backslash.
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// The user's temp folder, without a trailing backslash.
std::string UserTempFolder();
void WriteWholeFile(const std::string& path, const std::string& bytes);
std::optional<std::string> ReadWholeFile(const std::string& path);
void CopyWholeFile(const std::string& from, const std::string& to);
void MakeFolder(const std::string& path);
bool Exists(const std::string& path);
void SetReadOnly(const std::string& path, bool readOnly);

}  // namespace e2e
