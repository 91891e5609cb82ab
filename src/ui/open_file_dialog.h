// The common open-file dialog, owned by one window. It keeps one file name:
// each showing starts with the path chosen last, a confirmed showing leaves
// the chosen full path and a cancelled one leaves it empty.
#pragma once

#include <string_view>

#include "base/text.h"
#include "host/wide_text.h"
#include "host/win32.h"

class OpenFileDialog {
 public:
  void SetOwner(HWND owner) { owner_ = owner; }
  // Pairs of label and pattern, each followed by "|": "Any file (*.*)|*.*".
  void SetFilter(std::string_view filter);
  void SetTitle(std::string_view title);
  // Modal; true when the user chose a file.
  bool Execute();
  const Text& FileName() const { return fileName_; }
  // What the next showing starts with in its file-name field.
  void SetFileName(std::string_view name) { fileName_.assign(name); }

 private:
  HWND owner_ = nullptr;
  WideText filter_;  // NUL-separated, as the dialog wants it
  WideText title_;
  Text fileName_;
};
