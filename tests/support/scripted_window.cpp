/*
 * Plays the user's part for the operations under test: what they show goes into one log in call
 * order, and what they ask is answered from queues the test fills beforehand. Texts registered
 * with OnNotice run their actions inside the matching call, so a test can step in while the box is
 * still up. Read progress is kept apart from the log.
 */
#include "scripted_window.h"

void ScriptedWindow::OnNotice(std::string text, std::function<void()> action) {
  noticeActions_.emplace_back(std::move(text), std::move(action));
}

std::vector<std::string> ScriptedWindow::Notices() const {
  static const std::string kLead = "notice ";
  std::vector<std::string> notices;
  for (const std::string& entry : log_) {
    // Cuts the lead off, so "notice Done" comes back as "Done"; "ask" entries are left out.
    if (entry.starts_with(kLead)) notices.push_back(entry.substr(kLead.size()));
  }
  return notices;
}

void ScriptedWindow::SetStatus(std::string_view text) {
  status_ = text;
  log_.push_back("status " + status_);
}

void ScriptedWindow::SetPatchButtonEnabled(bool enabled) {
  patchButtonEnabled_ = enabled;
  log_.push_back(enabled ? "button on" : "button off");
}

void ScriptedWindow::ShowNotice(std::string_view text) {
  log_.push_back("notice " + std::string(text));
  // An action stays registered after it runs and fires again if the text is shown again. It must
  // not call OnNotice or ForgetNoticeActions, which would change the list being walked.
  for (const auto& [awaited, action] : noticeActions_) {
    if (awaited == text) action();
  }
}

bool ScriptedWindow::AskForOriginalFile(std::string_view filter, std::string_view title,
                                        std::string_view suggestion) {
  std::string entry = "dialog " + std::string(filter) + " " + std::string(title);
  if (!suggestion.empty()) entry += " " + std::string(suggestion);
  log_.push_back(entry);
  // A dialog beyond the script counts as cancelled, and the path is cleared so that an earlier
  // choice cannot pass for this one's.
  if (answers_.empty()) {
    log_.push_back("dialog unscripted");
    ++unscriptedDialogs_;
    chosenPath_.clear();
    return false;
  }
  const std::optional<std::string> answer = answers_.front();
  answers_.pop_front();
  chosenPath_ = answer.value_or("");
  return answer.has_value();
}

bool ScriptedWindow::AskYesNo(std::string_view text) {
  log_.push_back("ask " + std::string(text));
  for (const auto& [awaited, action] : noticeActions_) {
    if (awaited == text) action();
  }
  if (yesNoAnswers_.empty()) return false;
  const bool yes = yesNoAnswers_.front();
  yesNoAnswers_.pop_front();
  return yes;
}

void ScriptedWindow::ShowReadProgress(uint64_t done, uint64_t total) {
  progress_.emplace_back(done, total);
}

bool ScriptedWindow::RestartElevated(const Text& path) {
  log_.push_back("restart " + path);
  return restarts_;
}
