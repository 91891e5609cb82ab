#include "ui/set_up_main_form.h"

#include <optional>
#include <utility>

#include "base/description.h"
#include "base/text.h"
#include "base/texts.h"
#include "host/host.h"
#include "patch/executable_check.h"
#include "patch/session.h"
#include "ui/main_form.h"

namespace {

// The notes the patch executable carries in its check block stand in for a
// missing description file, cut like one; as no file holds them, the closing
// line of a long text names none. False when there are none.
bool ShowCarriedNotes(MainForm& form) {
  const std::optional<CheckBlock>& check = form.State.OwnCheckBlock;
  if (!check || check->Description.empty()) return false;
  // UTF-8 whatever their bytes look like; the byte order mark says so.
  form.DescriptionMemo.SetText(DescriptionForBox(Joined("\xEF\xBB\xBF", check->Description), {}));
  return true;
}

}  // namespace

void SetUpMainForm(MainForm& form) {
  Session& session = form.State;
  session.StartDirectory = CurrentDirectory();
  session.ForgetChoice();
  form.DescriptionMemo.Clear();

  const Text executable = OwnExecutablePath();
  const Text baseName = ExeBaseName(executable);
  const Text descriptionFile = Joined(baseName, ".txt");
  const bool hasDescriptionFile = IsExistingFile(descriptionFile);

  // A description that cannot be read is empty; that raises nothing. No more
  // is read than the box can show, so that a device or a huge file does not
  // hold the window back.
  session.DescriptionText = LoadFileStart(descriptionFile, kDescriptionBytesRead);
  form.DescriptionMemo.SetText(DescriptionForBox(session.DescriptionText, descriptionFile));

  // What the dialog offers comes from the block too.
  // Moved into the session, which holds none yet.
  if (std::optional<CheckBlock> block = CheckBlockOfExecutable(executable)) {
    session.OwnCheckBlock.emplace(std::move(*block));
  }
  if (!hasDescriptionFile && !ShowCarriedNotes(form)) {
    for (const Text& piece : BuiltInSummary(NamedFileSize(executable), baseName)) {
      form.DescriptionMemo.AppendText(piece);
    }
  }

  form.StatusLabel.SetText(kWaitingStatus);
  form.SetCaption(baseName);
}
