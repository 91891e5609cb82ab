#include "mkpatch/applying/window_apply.h"

#include "base/texts.h"
#include "host/host.h"
#include "mkpatch/shared/printable_text.h"
#include "patch/operations.h"
#include "patch/patch_window.h"
#include "patch/record_table.h"
#include "patch/working_copy.h"

namespace mkpatch {
namespace {

// A text as a terminal shows it: the window's CR LF line ends as LF, any
// other control character written out.
void AppendLines(std::string& out, std::string_view text) {
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') continue;
    if (text[at] == '\n') {
      out += '\n';
    } else {
      AppendPrintable(out, text[at]);
    }
  }
  out += '\n';
}

// The window, as far as the operations see it. It never elevates: it
// answers as a program that runs with every right it can get.
class ConsoleWindow : public PatchWindow {
 public:
  ConsoleWindow(const WindowAnswers& answers, std::string& out) : answers_(answers), out_(out) {}

  bool SaidDone() const { return done_; }

  void SetStatus(std::string_view) override {}
  void SetPatchButtonEnabled(bool) override {}
  void ShowNotice(std::string_view text) override {
    AppendLines(out_, text);
    done_ = done_ || text == kDoneNotice;
  }
  bool AskYesNo(std::string_view text) override {
    AppendLines(out_, text);
    out_ += answers_.Yes ? "-> yes (--yes)\n" : "-> no (--yes answers yes)\n";
    return answers_.Yes;
  }
  bool AskForOriginalFile(std::string_view, std::string_view, std::string_view) override {
    return false;
  }
  Text ChosenPath() override { return {}; }
  bool IsBackupChecked() override { return answers_.Backup; }
  RecordTable& Records() override { return records_; }
  bool RunsElevated() override { return true; }
  bool RestartElevated(const Text&) override { return false; }
  void ShowReadProgress(uint64_t, uint64_t) override {}

 private:
  WindowAnswers answers_;
  std::string& out_;
  RecordTable records_;
  bool done_ = false;
};

// The operations read this patch executable, and are left as they were
// found on every way out. The executable is read where
// it lies, never copied into the temporary folder: the tool's own file or
// the author's, which nothing replaces meanwhile, and so no working copy is
// left there by a refusal, a failure or an interruption.
class ProgramState {
 public:
  explicit ProgramState(const std::string& executable) {
    SetPatchExecutablePath(executable);
    ReadPatchExecutableInPlace(true);
  }
  ~ProgramState() {
    ReadPatchExecutableInPlace(false);
    SetPatchExecutablePath("");
  }
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;
};

}  // namespace

bool ApplyAsTheWindow(const std::string& executable, const std::string& file,
                      const WindowAnswers& answers, std::string& notices) {
  const ProgramState state(executable);
  ConsoleWindow window(answers, notices);
  Session session;
  session.StartDirectory = CurrentDirectory();
  ChooseNamedFile(window, session, file);
  if (!session.FileChosen()) return false;
  ApplyPatch(window, session);
  return window.SaidDone();
}

}  // namespace mkpatch
