// The program under test as the checks see it: where the stub lies, patch
// executables made from it, and its main window's controls found by role.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/app_session.h"
#include "host/win32.h"
#include "payload_bytes.h"
#include "test_files.h"

namespace e2e {

// Set once by main from the command line.
void SetStubPath(std::string path);
const std::string& StubPath();
// A folder on a nearly full volume; empty when the run has none.
void SetFullDiskFolder(std::string path);
const std::string& FullDiskFolder();

// The checks' usual case. Two overlapping data records (the later stays), a
// run that runs one byte past the end, and a data record past the end that
// leaves a zero gap.
inline const std::string kSampleOriginal = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
inline const std::string kSamplePayload =
    IpsPayload().Data(2, "ab").Data(3, "X").Run(0x10, 17, 'z').Data(40, "end").Bytes();
inline const std::string kSamplePatched =
    "01aX456789ABCDEF" + std::string(17, 'z') + std::string(7, '\0') + "end";

// fix.exe in a folder of its own and game.dat in a folder beside it whose
// name is not ASCII; both folders made, neither file.
class PatchFolders {
 protected:
  PatchFolders();

  TestFolder folder_;
  const std::string exeFolder_ = folder_.Path("patch");
  const std::string exe_ = exeFolder_ + "\\fix.exe";
  const std::string dataFolder_ = folder_.Path("Игра");
  const std::string original_ = dataFolder_ + "\\game.dat";
  const std::string backup_ = original_ + "_backup";
};

// A copy of the stub at this path with the payload appended: a patch
// executable as the building tool makes it.
void PlacePatchProgram(const std::string& path, const std::string& payload);
// The same, returning the path.
std::string PlacedPatchProgram(const std::string& path, const std::string& payload);

// The folder in the user's temp folder where the process with this number
// makes its working copy, and that copy for an executable of this file name.
std::string WorkingCopyFolderOf(DWORD processId);
std::string WorkingCopyOf(DWORD processId, const std::string& exeName);

// The main window's controls. Each is looked for by what it is, not by its
// place in the z-order, so that a wrong order fails one check, not all.
struct MainFormView {
  explicit MainFormView(HWND window);

  HWND window;
  HWND statusLabel;
  HWND descriptionMemo;
  HWND chooseButton;
  HWND patchButton;
  HWND aboutButton;
  HWND backupCheck;

  std::string Status() const;
  std::string Description() const;
};

// One run of a patch executable, started in a given folder.
class PatchRun {
 public:
  // The arguments as they stand on the command line, after the program's name.
  PatchRun(const std::string& exePath, const std::string& currentDirectory,
           const std::string& arguments = {});

  AppSession& Session() { return session_; }
  const MainFormView& Form() const { return form_; }
  DWORD ProcessId() const { return session_.ProcessId(); }

  // Clicks and reads and dismisses every message box until the status line
  // reads the given text; returns the boxes in the order they came.
  std::vector<MessageBoxInfo> ClickUntilStatus(HWND button, const std::string& status);
  // "Выбрать файл", then the file's full path typed into the open-file dialog.
  // False when no dialog came.
  bool ChooseFile(const std::string& path);
  // Closes the window; the exit status, or -1 when the program did not end.
  int64_t CloseAndWait();

 private:
  AppSession session_;
  MainFormView form_;
};

}  // namespace e2e
