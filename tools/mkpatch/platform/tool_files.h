// The tool's files. Inputs are regular files only, read no further than the
// length they had when opened; writes go to a new file beside the target
// that takes the target's place only when complete, so a failure never
// leaves a half-written file or loses an existing one. Messages name the
// files as the user gave them, never a temporary file of the tool's own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "mkpatch/platform/file_platform.h"

namespace mkpatch {

// "a folder", "a FIFO", ...: what a name leads to, for a message.
std::string KindText(NodeKind kind);

// Refuses, before anything is opened, a name that leads to anything but a
// regular file: "NAME: not a regular file (a FIFO)". A symbolic link to a
// regular file is one.
void RequireRegularFile(const std::string& name);

// Refuses an output name under which no file of ours can be made: a folder,
// a name that ends in a separator, a name in a folder that does not exist,
// a device or the like. example: a file name the message suggests within
// the folder ("fix.exe").
void RequireOutputName(const std::string& name, const std::string& example);

// A regular file open for reading.
class InputFile {
 public:
  // Throws Refusal, naming the file and what it is or why it cannot be opened.
  explicit InputFile(const std::string& name);
  // The same, named as shown in messages.
  InputFile(const std::string& name, const std::string& shown);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Its length when it was opened; no more bytes than that are read.
  uint64_t Size() const { return size_; }
  // Up to count bytes; 0 at the end. Refuses a file that has grown since it
  // was opened: whatever writes to it, the read ends.
  size_t Read(char* buffer, size_t count);
  // Reads until count bytes are there or the file ends; how many came.
  size_t ReadUpTo(char* buffer, size_t count);

 private:
  std::string name_;
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
  uint64_t read_ = 0;
};

// The whole file. Throws Refusal naming the file and the platform's reason.
std::string ReadWholeFile(const std::string& name);
// The same, refused before it is read when it is longer than limit:
// "NAME: is N bytes long; " and why.
std::string ReadWholeFile(const std::string& name, uint64_t limit, std::string_view why);

// A whole file held in memory, read straight into room that nothing filled
// first; no longer than the file was when it was opened.
class FileBytes {
 public:
  // Throws Refusal naming the file and the platform's reason.
  explicit FileBytes(const std::string& name);

  std::string_view View() const { return std::string_view(room_->Data(), size_); }

 private:
  std::unique_ptr<BulkRoom> room_;
  size_t size_ = 0;
};

class PendingFile {
 public:
  // Creates the temporary file in the target's folder; throws Refusal.
  explicit PendingFile(std::string target);
  // A scratch file of this command in the user's temporary folder, which is
  // read and written but never committed.
  static PendingFile Scratch(const std::string& purpose);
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
  // The file as messages name it: the target, or for a scratch file "a
  // scratch copy in the temporary folder /tmp/".
  const std::string& Shown() const { return shown_; }

 private:
  enum class Role { Output, Scratch };
  PendingFile(std::string target, Role role);
  [[noreturn]] void Fail(const std::string& what, const std::string& why);

  std::string target_;
  Role role_;
  std::string shown_;
  std::string temporary_;
  bool targetExisted_ = false;
  std::FILE* file_ = nullptr;
  bool committed_ = false;
  int remembered_ = -1;  // the slot that an interruption removes it by
};

// The bytes of a finished pending file, read back before it is committed.
std::string ReadBack(const PendingFile& file);

}  // namespace mkpatch
