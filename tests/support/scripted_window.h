// A stand-in for the main window: it answers the dialog from a script,
// keeps the backup box as set, and records what the operations show, in order.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patch/patch_window.h"

class ScriptedWindow : public PatchWindow {
 public:
  // The next dialog chooses this path; nullopt cancels it.
  void WillAnswer(std::optional<std::string> path) { answers_.push_back(std::move(path)); }
  void CheckBackup(bool checked) { backupChecked_ = checked; }
  // The next Yes/No box is answered so; an unscripted one is answered No.
  void WillAnswerYesNo(bool yes) { yesNoAnswers_.push_back(yes); }
  // Answers scripted for Yes/No boxes that none has taken yet.
  size_t PendingYesNoAnswers() const { return yesNoAnswers_.size(); }
  // Runs when a notice with this text is shown, before the box is closed.
  void OnNotice(std::string text, std::function<void()> action);
  void ForgetNoticeActions() { noticeActions_.clear(); }

  // "notice <text>", "ask <text>", "status <text>", "button on|off",
  // "dialog <filter> <title>" (and " <suggestion>" when there is one);
  // a dialog shown without an answer in the script adds "dialog unscripted".
  const std::vector<std::string>& Log() const { return log_; }
  // Dialogs shown without an answer in the script; ClearLog keeps the count.
  int UnscriptedDialogs() const { return unscriptedDialogs_; }
  std::vector<std::string> Notices() const;
  void ClearLog() { log_.clear(); }
  bool PatchButtonEnabled() const { return patchButtonEnabled_; }
  const std::string& Status() const { return status_; }

  void SetStatus(std::string_view text) override;
  void SetPatchButtonEnabled(bool enabled) override;
  void ShowNotice(std::string_view text) override;
  bool AskYesNo(std::string_view text) override;
  bool AskForOriginalFile(std::string_view filter, std::string_view title,
                          std::string_view suggestion) override;
  Text ChosenPath() override { return chosenPath_; }
  bool IsBackupChecked() override { return backupChecked_; }
  RecordTable& Records() override { return records_; }
  void ShowReadProgress(uint64_t done, uint64_t total) override;
  bool RunsElevated() override { return elevated_; }
  // Logs "restart <path>"; the answer is what WillRestart set (no by default).
  bool RestartElevated(const Text& path) override;
  void SetElevated(bool elevated) { elevated_ = elevated; }
  void WillRestart(bool restarts) { restarts_ = restarts; }
  // The calls of ShowReadProgress so far, as (done, total).
  const std::vector<std::pair<uint64_t, uint64_t>>& ReadProgress() const { return progress_; }

 private:
  std::deque<std::optional<std::string>> answers_;
  std::deque<bool> yesNoAnswers_;
  std::vector<std::pair<uint64_t, uint64_t>> progress_;
  std::vector<std::pair<std::string, std::function<void()>>> noticeActions_;
  std::vector<std::string> log_;
  std::string chosenPath_;
  std::string status_ = "Label1";
  bool backupChecked_ = false;
  bool elevated_ = false;
  bool restarts_ = false;
  bool patchButtonEnabled_ = true;  // the window creates it enabled
  int unscriptedDialogs_ = 0;
  RecordTable records_;
};
