#include "ui/set_up_main_form.h"

#include <optional>
#include <string>

#include "host/host.h"
#include "patch/executable_check.h"
#include "patch/operations.h"
#include "ui/description.h"
#include "ui/main_form.h"
#include "ui/texts.h"

namespace {

// The notes the patch executable carries in its check block stand in for a
// missing description file, cut like one; the closing line of a long text
// names the file that mkpatch writes beside the executable with them.
// False when there are none or they cannot be shown.
bool ShowCarriedNotes(MainForm& form, const std::string& executable,
                      const std::string& descriptionFile) {
  try {
    const std::optional<CheckBlock> check = CheckBlockOfExecutable(executable);
    if (!check || check->Description.empty()) return false;
    // UTF-8 whatever their bytes look like; the byte order mark says so.
    form.DescriptionMemo.SetText(
        DescriptionForBox(Joined({"\xEF\xBB\xBF", check->Description}), descriptionFile));
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void SetUpMainForm(MainForm& form) {
  StartDirectory = CurrentDirectory();
  FileChosen = false;
  ChosenCheck.reset();
  form.DescriptionMemo.Clear();

  const std::string executable = OwnExecutablePath();
  const std::string baseName = ExeBaseName(executable);
  const std::string descriptionFile = Joined({baseName, ".txt"});
  const bool hasDescriptionFile = IsExistingFile(descriptionFile);

  // Whatever goes wrong with the description leaves the box as it is.
  try {
    DescriptionText = LoadWholeFile(descriptionFile);
    form.DescriptionMemo.SetText(DescriptionForBox(DescriptionText, descriptionFile));
  } catch (...) {
  }

  if (!hasDescriptionFile && !ShowCarriedNotes(form, executable, descriptionFile)) {
    for (const std::string& piece : BuiltInSummary(NamedFileSize(executable), baseName)) {
      form.DescriptionMemo.AppendText(piece);
    }
  }

  form.StatusLabel.SetText(kWaitingStatus);
  form.SetCaption(baseName);
}
