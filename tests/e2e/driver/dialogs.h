// The process's modal boxes: message boxes and the open-file dialog, both
// top-level windows of the dialog class "#32770".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/wait.h"
#include "host/win32.h"

namespace e2e {

struct MessageBoxInfo {
  HWND window = nullptr;
  HWND owner = nullptr;
  std::string title;
  std::string text;
};

// A shown message box of the process: a dialog with the text control 0xFFFF.
std::optional<MessageBoxInfo> FindMessageBox(DWORD processId);
std::optional<MessageBoxInfo> WaitForMessageBox(DWORD processId,
                                                Milliseconds timeout = kDefaultTimeout);
// Presses the box's OK button and waits until the box has gone.
bool DismissMessageBox(const MessageBoxInfo& box, Milliseconds timeout = kDefaultTimeout);
// Whether the box asks Yes or No.
bool IsQuestion(const MessageBoxInfo& box);
// Presses Yes or No and waits until the box has gone.
bool AnswerMessageBox(const MessageBoxInfo& box, bool yes, Milliseconds timeout = kDefaultTimeout);

// A shown open-file dialog of the process: a dialog with the file-name field 0x47C.
HWND FindOpenFileDialog(DWORD processId);
HWND WaitForOpenFileDialog(DWORD processId, Milliseconds timeout = kDefaultTimeout);
// Types the path (UTF-8) into the file-name field, presses OK and waits until
// the dialog has gone.
bool AnswerOpenFileDialog(HWND dialog, const std::string& path,
                          Milliseconds timeout = kDefaultTimeout);
bool CancelOpenFileDialog(HWND dialog, Milliseconds timeout = kDefaultTimeout);
// Presses OK with the file-name field as the program filled it.
bool AcceptOpenFileDialog(HWND dialog, Milliseconds timeout = kDefaultTimeout);
// The labels of the dialog's file types, as its list shows them, in order.
std::vector<std::string> FileTypeLabels(HWND dialog);
// What the file-name field holds.
std::string FileNameFieldText(HWND dialog);

}  // namespace e2e
