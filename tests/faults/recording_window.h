// A stand-in for the main window: it answers the open-file dialog from a
// script, keeps the backup box as set, and records everything the patch
// operations show, in order.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patch/patch_window.h"

class RecordingWindow : public PatchWindow {
 public:
  // The next dialog chooses this path; nullopt cancels it.
  void WillAnswer(std::optional<std::string> path) { answers_.push_back(std::move(path)); }
  void CheckBackup(bool checked) { backupChecked_ = checked; }

  // "notice <text>", "status <text>", "button on", "button off" and
  // "dialog" (a dialog shown without an answer in the script says "dialog unscripted").
  const std::vector<std::string>& Log() const { return log_; }
  std::vector<std::string> Notices() const;
  bool PatchButtonEnabled() const { return patchButtonEnabled_; }

  void SetStatus(std::string_view text) override;
  void SetPatchButtonEnabled(bool enabled) override;
  void ShowNotice(std::string_view text) override;
  bool AskForOriginalFile(std::string_view filter, std::string_view title) override;
  std::string ChosenPath() override { return chosenPath_; }
  bool IsBackupChecked() override { return backupChecked_; }
  RecordTable& Records() override { return records_; }

 private:
  std::deque<std::optional<std::string>> answers_;
  std::vector<std::string> log_;
  std::string chosenPath_;
  bool backupChecked_ = false;
  bool patchButtonEnabled_ = true;
  RecordTable records_;
};
