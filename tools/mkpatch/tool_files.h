// Whole files for the tool. Reads take a file at once; writes go to a new
// file beside the target that takes the target's place only when complete,
// so a failure never leaves a half-written file or loses an existing one.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace mkpatch {

// Throws Refusal naming the file and the platform's reason.
std::string ReadWholeFile(const std::string& name);

class PendingFile {
 public:
  // Creates the temporary file in the target's folder; throws Refusal.
  explicit PendingFile(std::string target);
  // Removes the temporary file unless it was committed.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  void Write(std::string_view bytes);
  // Flushes and closes the temporary file, so that other readers see all of it.
  void Finish();
  // Finishes if needed and renames the temporary file over the target.
  void Commit();

  const std::string& TemporaryName() const { return temporary_; }
  const std::string& Target() const { return target_; }

 private:
  [[noreturn]] void Fail(const std::string& what, const std::string& why);

  std::string target_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
  int remembered_ = -1;  // the slot that an interruption removes it by
};

}  // namespace mkpatch
