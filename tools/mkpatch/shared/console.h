// What a command says: its report for standard output, its warnings and
// errors for standard error. The caller prints them.
#pragma once

#include <string>
#include <string_view>

namespace mkpatch {

struct Console {
  std::string Out;
  std::string Err;

  void Say(std::string_view line) { (Out += line) += '\n'; }
  void Warn(std::string_view line) { (Err += "mkpatch: warning: ").append(line) += '\n'; }
  void Fail(std::string_view line) { (Err += "mkpatch: error: ").append(line) += '\n'; }
};

}  // namespace mkpatch
