// A folder of the fuzzing process's own, emptied before every input, and an
// exact picture of what it holds, so that a target can tell that nothing was
// written where it should not have been.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"

// Every file and folder in the sandbox by relative path; a folder has no bytes.
using Picture = std::map<std::string, std::optional<Bytes>>;

class Sandbox {
 public:
  // Made under $TESSELK_FUZZ_SANDBOX, or /dev/shm when that is not set.
  explicit Sandbox(std::string_view purpose);
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  std::string Path(std::string_view relative) const;
  void Clear();
  void MakeFolder(std::string_view relative);
  void Write(std::string_view relative, const Bytes& bytes);
  Picture Take() const;

 private:
  std::string root_;  // ends with a slash
};

Bytes ReadAll(const std::string& path);

// Ends the process with the message; libFuzzer keeps the input that did it.
[[noreturn]] void Fail(const std::string& what);
inline void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}
// Fails with the names on which the pictures differ.
void CheckSamePicture(const Picture& expected, const Picture& actual);
