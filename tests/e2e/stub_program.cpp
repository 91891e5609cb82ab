/*
 * Builds patch executables by appending a payload to the stub's bytes, then starts them and drives
 * their main window for the tests. SetStubPath has to come before the first executable is placed.
 * A PatchRun starts the process, waits for its window and looks up the controls once; later clicks
 * and status reads go through those stored handles. A missing window or control throws during
 * construction, so a test does not go on with a null handle.
 */
#include "stub_program.h"

#include <stdexcept>

#include "driver/dialogs.h"
#include "driver/window_query.h"
#include "driver/window_search.h"
#include "test_files.h"

namespace e2e {
namespace {

std::string stubPath;
std::string fullDiskFolder;

HWND Find(HWND window, const std::string& className, const std::string& text) {
  HWND control = ChildWithText(window, className, text);
  if (control == nullptr)
    throw std::runtime_error("the main window has no " + className + " \"" + text + "\"");
  return control;
}

// The status label is the one label that does not cover the whole window.
HWND FindStatusLabel(HWND window) {
  const Box whole = ClientBox(window);
  for (HWND child : ChildrenInZOrder(window)) {
    const Box box = BoxInParent(child);
    // A label is passed over only when both sizes match: in a client area of 412 by 153, one of
    // 153 by 17 is taken.
    if (ClassName(child) == "Static" && !(box.width == whole.width && box.height == whole.height))
      return child;
  }
  throw std::runtime_error("the main window has no status label");
}

HWND FindMemo(HWND window) {
  for (HWND child : ChildrenInZOrder(window))
    if (ClassName(child) == "Edit") return child;
  throw std::runtime_error("the main window has no text box");
}

HWND MainWindowOf(AppSession& session) {
  HWND window = session.WaitForMainWindow();
  if (window == nullptr) throw std::runtime_error("the main window never showed");
  return window;
}

}  // namespace

std::string WorkingCopyFolderOf(DWORD processId) {
  return TemporaryFolder() + "\\tesselk-" + std::to_string(processId);
}

std::string WorkingCopyOf(DWORD processId, const std::string& exeName) {
  return WorkingCopyFolderOf(processId) + "\\" + exeName + "_backup";
}

void SetStubPath(std::string path) {
  stubPath = std::move(path);
}
const std::string& StubPath() {
  return stubPath;
}
void SetFullDiskFolder(std::string path) {
  fullDiskFolder = std::move(path);
}
const std::string& FullDiskFolder() {
  return fullDiskFolder;
}

PatchFolders::PatchFolders() {
  MakeFolder(exeFolder_);
  MakeFolder(dataFolder_);
}

void PlacePatchProgram(const std::string& path, const std::string& payload) {
  const std::string stub = ReadText(stubPath);
  // Also reached when no stub path was set; going on would write a file holding the payload alone.
  if (stub.empty()) throw std::runtime_error("cannot read the stub " + stubPath);
  WriteFile(path, stub + payload);
}

std::string PlacedPatchProgram(const std::string& path, const std::string& payload) {
  PlacePatchProgram(path, payload);
  return path;
}

// The captions must match the program's own, down to the leading space of the check box.
MainFormView::MainFormView(HWND window)
    : window(window),
      statusLabel(FindStatusLabel(window)),
      descriptionMemo(FindMemo(window)),
      chooseButton(Find(window, "Button", "Выбрать файл")),
      patchButton(Find(window, "Button", "Патчить!")),
      aboutButton(Find(window, "Button", "О программе...")),
      backupCheck(Find(window, "Button", " Создать резервную копию файла")) {}

// Read from the window at each call, so a polling condition sees the text change.
std::string MainFormView::Status() const {
  return WindowText(statusLabel);
}
std::string MainFormView::Description() const {
  return WindowText(descriptionMemo);
}

PatchRun::PatchRun(const std::string& exePath, const std::string& currentDirectory,
                   const std::string& arguments)
    : session_(exePath, currentDirectory, arguments), form_(MainWindowOf(session_)) {}

std::vector<MessageBoxInfo> PatchRun::ClickUntilStatus(HWND button, const std::string& status) {
  session_.Click(button);
  // Pass a status the window does not show yet; otherwise the condition holds from the start.
  return session_.DismissNoticesUntil([&] { return form_.Status() == status; });
}

bool PatchRun::ChooseFile(const std::string& path) {
  session_.Click(form_.chooseButton);
  HWND dialog = WaitForOpenFileDialog(session_.ProcessId());
  // True says only that the dialog was answered; whether the program accepted the file has to be
  // read from its status or notices.
  return dialog != nullptr && AnswerOpenFileDialog(dialog, path);
}

int64_t PatchRun::CloseAndWait() {
  session_.Close();
  const auto status = session_.WaitForExit();
  // The 64-bit type keeps -1 apart from a 32-bit exit status of 0xFFFFFFFF, which comes back as
  // 4294967295.
  return status ? static_cast<int64_t>(*status) : -1;
}

}  // namespace e2e
