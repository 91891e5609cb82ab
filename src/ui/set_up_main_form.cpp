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

  // Whatever goes wrong with the description leaves the box as it is.
  try {
    DescriptionText = LoadWholeFile(descriptionFile);
    form.DescriptionMemo.SetText(DescriptionForBox(DescriptionText, descriptionFile));
  } catch (...) {
  }

  if (!hasDescriptionFile) {
    for (const std::string& piece : BuiltInSummary(NamedFileSize(executable), baseName)) {
      form.DescriptionMemo.AppendText(piece);
    }
  }

  form.StatusLabel.SetText(kWaitingStatus);
  form.SetCaption(baseName);
}
