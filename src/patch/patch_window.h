// What the patch operations need of the main window. The real window and the
// scripted stand-in of the tests both implement it.
#pragma once

#include <cstdint>
#include <string_view>

#include "patch/file_scan.h"
#include "patch/record_table.h"

class PatchWindow : public ReadObserver {
 public:
  virtual ~PatchWindow() = default;

  virtual void SetStatus(std::string_view text) = 0;
  virtual void SetPatchButtonEnabled(bool enabled) = 0;
  // A modal box with OK, owned by the window; returns when it is closed.
  virtual void ShowNotice(std::string_view text) = 0;
  // A modal box with Yes and No, owned and titled as a notice; true for Yes.
  virtual bool AskYesNo(std::string_view text) = 0;
  // Shows the open-file dialog with this filter ("label|pattern") and title,
  // its file-name field holding suggestion when that is not empty (else the
  // path chosen last). True when the user chose a file; ChosenPath then
  // gives its full path.
  virtual bool AskForOriginalFile(std::string_view filter, std::string_view title,
                                  std::string_view suggestion) = 0;
  // The path chosen last; empty at first and after a cancel.
  virtual Text ChosenPath() = 0;
  virtual bool IsBackupChecked() = 0;
  virtual RecordTable& Records() = 0;
  // Whether the program runs with an administrator's rights already.
  virtual bool RunsElevated() = 0;
  // Starts this patch executable again with an administrator's rights, with
  // path as its argument and the same current folder. True once it has
  // started; this program then ends when the operation returns.
  virtual bool RestartElevated(const Text& path) = 0;
  // ReadObserver: called during a long read of the chosen file, after every
  // piece; the window may show the progress and answer its messages
  // meanwhile, taking no input.
};
