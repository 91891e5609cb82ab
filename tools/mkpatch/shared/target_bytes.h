// The file as it must read once patched, seen from the original and the
// modified file: the program never shortens a file, so past the modified
// file's end the original's bytes stay.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace mkpatch {

class TargetBytes {
 public:
  TargetBytes(std::string_view original, std::string_view modified)
      : original_(original), modified_(modified) {}

  uint64_t Size() const { return std::max(original_.size(), modified_.size()); }
  uint8_t At(uint64_t position) const {
    return static_cast<uint8_t>(position < modified_.size() ? modified_[position]
                                                            : original_[position]);
  }
  std::string_view Original() const { return original_; }
  std::string_view Modified() const { return modified_; }

 private:
  std::string_view original_;
  std::string_view modified_;
};

}  // namespace mkpatch
