#include "driver/dialogs.h"

#include <stdexcept>

#include "driver/window_query.h"
#include "driver/window_search.h"
#include "host/wide_text.h"

namespace e2e {
namespace {

constexpr int kMessageTextId = 0xFFFF;
constexpr int kFileNameFieldId = 0x47C;

bool IsShownDialog(HWND window) {
  return IsWindowVisible(window) && ClassName(window) == "#32770";
}

// Posted, not sent: the box's answer ends its modal loop, and a sent
// message would have the driver wait for whatever the program does next.
void Press(HWND dialog, int buttonId) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, buttonId)));
}

bool Gone(HWND window, Milliseconds timeout) {
  return WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeout);
}

}  // namespace

std::optional<MessageBoxInfo> FindMessageBox(DWORD processId) {
  for (HWND window : TopLevelWindowsOf(processId)) {
    if (!IsShownDialog(window)) continue;
    HWND text = GetDlgItem(window, kMessageTextId);
    if (text == nullptr || GetDlgItem(window, kFileNameFieldId) != nullptr) continue;
    return MessageBoxInfo{window, Owner(window), WindowText(window), WindowText(text)};
  }
  return std::nullopt;
}

std::optional<MessageBoxInfo> WaitForMessageBox(DWORD processId, Milliseconds timeout) {
  std::optional<MessageBoxInfo> box;
  WaitUntil([&] { return (box = FindMessageBox(processId)).has_value(); }, timeout);
  return box;
}

bool DismissMessageBox(const MessageBoxInfo& box, Milliseconds timeout) {
  Press(box.window, IDOK);
  return Gone(box.window, timeout);
}

HWND FindOpenFileDialog(DWORD processId) {
  for (HWND window : TopLevelWindowsOf(processId))
    if (IsShownDialog(window) && GetDlgItem(window, kFileNameFieldId) != nullptr) return window;
  return nullptr;
}

HWND WaitForOpenFileDialog(DWORD processId, Milliseconds timeout) {
  HWND dialog = nullptr;
  WaitUntil([&] { return (dialog = FindOpenFileDialog(processId)) != nullptr; }, timeout);
  return dialog;
}

bool AnswerOpenFileDialog(HWND dialog, const std::string& path, Milliseconds timeout) {
  const std::wstring wide = WideFromUtf8(path);
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(GetDlgItem(dialog, kFileNameFieldId), WM_SETTEXT, 0,
                           reinterpret_cast<LPARAM>(wide.c_str()), SMTO_ABORTIFHUNG, 5000, &answer))
    throw std::runtime_error("the open-file dialog did not take the file name");
  Press(dialog, IDOK);
  return Gone(dialog, timeout);
}

bool CancelOpenFileDialog(HWND dialog, Milliseconds timeout) {
  Press(dialog, IDCANCEL);
  return Gone(dialog, timeout);
}

}  // namespace e2e
