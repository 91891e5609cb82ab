#include "ui/set_up_main_form.h"

#include <string>

#include "host/host.h"
#include "patch/operations.h"
#include "ui/description.h"
#include "ui/main_form.h"
#include "ui/texts.h"

void SetUpMainForm(MainForm& form) {
  StartDirectory = CurrentDirectory();
  FileChosen = false;
  form.DescriptionMemo.Clear();

  const std::string executable = OwnExecutablePath();
  const std::string baseName = ExeBaseName(executable);
  const std::string descriptionFile = Joined({baseName, ".txt"});
  const bool hasDescriptionFile = IsExistingFile(descriptionFile);

  // A description that cannot be read is empty; that raises nothing.
  DescriptionText = LoadWholeFile(descriptionFile);
  form.DescriptionMemo.SetText(DescriptionForDisplay(DescriptionText));

  if (!hasDescriptionFile) {
    for (const std::string& piece : BuiltInSummary(NamedFileSize(executable), baseName)) {
      form.DescriptionMemo.AppendText(piece);
    }
  }

  form.StatusLabel.SetText(kWaitingStatus);
  form.SetCaption(baseName);
}
