/*
 * Finds a process's message boxes and open-file dialogs by the control ids they contain, and
 * answers them as a user would. The finders look once, and the waiting versions repeat them until
 * a match or the timeout. Answers are posted button presses followed by a wait for the window to
 * go, while texts and list entries go through sent messages, because those carry pointers or need
 * a reply.
 */
#include "driver/dialogs.h"

#include <stdexcept>

#include "driver/window_query.h"
#include "driver/window_search.h"
#include "host/wide_text.h"

namespace e2e {
namespace {

constexpr int kMessageTextId = 0xFFFF;
constexpr int kFileNameFieldId = 0x47C;
constexpr int kFileTypesId = 0x470;
constexpr UINT kAnswerTimeoutMs = 5000;

bool IsShownDialog(HWND window) {
  return IsWindowVisible(window) && ClassName(window) == "#32770";
}

// Posted, not sent: the box's answer ends its modal loop, and a sent
// message would have the driver wait for whatever the program does next.
void Press(HWND dialog, int buttonId) {
  // The same message a real button sends its dialog: its id in the low word, BN_CLICKED in the
  // high word and its handle in lParam.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, buttonId)));
}

bool Gone(HWND window, Milliseconds timeout) {
  // A hidden window counts as gone too, as a dialog may be hidden before it is destroyed.
  return WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeout);
}

}  // namespace

std::optional<MessageBoxInfo> FindMessageBox(DWORD processId) {
  for (HWND window : TopLevelWindowsOf(processId)) {
    if (!IsShownDialog(window)) continue;
    HWND text = GetDlgItem(window, kMessageTextId);
    // Both kinds of dialog share one window class, so the file-name field is what rules out an
    // open-file dialog here.
    if (text == nullptr || GetDlgItem(window, kFileNameFieldId) != nullptr) continue;
    return MessageBoxInfo{window, Owner(window), WindowText(window), WindowText(text)};
  }
  return std::nullopt;
}

std::optional<MessageBoxInfo> WaitForMessageBox(DWORD processId, Milliseconds timeout) {
  std::optional<MessageBoxInfo> box;
  // The assignment inside the condition keeps the box found by the last poll; after a timeout it
  // is still empty.
  WaitUntil([&] { return (box = FindMessageBox(processId)).has_value(); }, timeout);
  return box;
}

bool DismissMessageBox(const MessageBoxInfo& box, Milliseconds timeout) {
  Press(box.window, IDOK);
  return Gone(box.window, timeout);
}

bool IsQuestion(const MessageBoxInfo& box) {
  return GetDlgItem(box.window, IDYES) != nullptr && GetDlgItem(box.window, IDNO) != nullptr;
}

bool AnswerMessageBox(const MessageBoxInfo& box, bool yes, Milliseconds timeout) {
  Press(box.window, yes ? IDYES : IDNO);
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
  // WM_SETTEXT carries a pointer into this process, which Windows copies across only for a sent
  // message, not a posted one. The time limit keeps a hung program from blocking the driver.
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

bool AcceptOpenFileDialog(HWND dialog, Milliseconds timeout) {
  Press(dialog, IDOK);
  return Gone(dialog, timeout);
}

std::vector<std::string> FileTypeLabels(HWND dialog) {
  const HWND list = GetDlgItem(dialog, kFileTypesId);
  if (list == nullptr) throw std::runtime_error("the open-file dialog has no list of file types");
  // Sends one combo box message with a time limit. The answer is turned back into a signed value,
  // so that CB_ERR reads as -1.
  const auto ask = [&](UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(list, message, wParam, lParam, SMTO_ABORTIFHUNG, kAnswerTimeoutMs,
                             &answer))
      throw std::runtime_error("the list of file types did not answer");
    return static_cast<LRESULT>(answer);
  };
  std::vector<std::string> labels;
  // An error answer of -1 runs no loop and gives an empty list, as a count of 0 does.
  const LRESULT count = ask(CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = ask(CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length < 0) throw std::runtime_error("a file type without a label");
    // The length leaves out the terminating null that CB_GETLBTEXT also writes: a label of 9
    // characters needs a buffer of 10.
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
    ask(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    labels.push_back(Utf8FromWide(std::wstring_view(text.data(), static_cast<size_t>(length))));
  }
  return labels;
}

std::string FileNameFieldText(HWND dialog) {
  return WindowText(GetDlgItem(dialog, kFileNameFieldId));
}

}  // namespace e2e
