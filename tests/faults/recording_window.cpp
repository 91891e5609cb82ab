/*
 * Writes what the patch operations do to the window into one log, so that a test can check texts,
 * button changes and dialogs in the order they came. Dialogs are answered from the front of a
 * queue that the test fills beforehand.
 */
#include "recording_window.h"

namespace {

// ShowNotice puts this in front and Notices() cuts it off again, so "notice Done" comes back as
// "Done".
constexpr std::string_view kNoticeLead = "notice ";

}  // namespace

std::vector<std::string> RecordingWindow::Notices() const {
  std::vector<std::string> notices;
  for (const std::string& entry : log_) {
    if (entry.starts_with(kNoticeLead)) notices.push_back(entry.substr(kNoticeLead.size()));
  }
  return notices;
}

void RecordingWindow::SetStatus(std::string_view text) {
  log_.push_back("status " + std::string(text));
}

void RecordingWindow::SetPatchButtonEnabled(bool enabled) {
  patchButtonEnabled_ = enabled;
  log_.push_back(enabled ? "button on" : "button off");
}

void RecordingWindow::ShowNotice(std::string_view text) {
  log_.push_back(std::string(kNoticeLead) + std::string(text));
}

bool RecordingWindow::AskForOriginalFile(std::string_view, std::string_view) {
  if (answers_.empty()) {
    log_.push_back("dialog unscripted");
    // An empty script acts as a cancelled dialog; clearing the path keeps an earlier choice from
    // showing through ChosenPath().
    chosenPath_.clear();
    return false;
  }
  log_.push_back("dialog");
  std::optional<std::string> answer = std::move(answers_.front());
  answers_.pop_front();
  chosenPath_ = answer.value_or("");
  return answer.has_value();
}
