#include "ui/controls.h"

#include <utility>

#include "host/wide_text.h"
#include "ui/frame_state.h"
#include "ui/window.h"

void Control::Create(HWND parent, const wchar_t* className, std::string_view text, DWORD style,
                     DWORD exStyle, const ControlRect& rect, int id) {
  hwnd_ = CreateWindowExW(exStyle, className, WideFromUtf8(text).c_str(),
                          style | WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect.left, rect.top,
                          rect.width, rect.height, parent,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                          GetModuleHandleW(nullptr), nullptr);
  // Creation runs window procedures before it returns, and one of them may have parked an error.
  // That one is raised first, or the general creation failure below would hide it.
  RaiseParkedError();
  if (hwnd_ == nullptr) RaiseWindowCreationFailure(TESSELK_CALLER_POSITION());
}

void Control::UseOwnFont(int dpi) {
  // The old font goes only once the control has let go of it.
  GdiFont font = ControlFont(dpi);
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), TRUE);
  font_ = std::move(font);
}

void PlaceChild(HWND window, const ControlRect& rect) {
  SetWindowPos(window, nullptr, rect.left, rect.top, rect.width, rect.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void Control::SetText(std::string_view text) {
  SetWindowTextW(hwnd_, WideFromUtf8(text).c_str());
}

Text WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  WideText text;
  // One more for the terminating null: "abc" needs 4 characters, and 3 are then reported as
  // copied.
  text.resize(static_cast<size_t>(length) + 1);
  const int got = GetWindowTextW(hwnd, text.data(), length + 1);
  return Utf8FromWide(std::wstring_view(text.data(), got > 0 ? static_cast<size_t>(got) : 0));
}

Text Control::ShownText() const {
  return WindowText(hwnd_);
}

void Control::SetEnabled(bool enabled) {
  EnableWindow(hwnd_, enabled ? TRUE : FALSE);
}

void Memo::Clear() {
  SetWindowTextW(hwnd_, L"");
}

void Memo::AppendText(std::string_view text) {
  const int end = GetWindowTextLengthW(hwnd_);
  // An empty selection at the end makes the replacement an insertion there.
  SendMessageW(hwnd_, EM_SETSEL, static_cast<WPARAM>(end), static_cast<LPARAM>(end));
  SendMessageW(hwnd_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(WideFromUtf8(text).c_str()));
}

bool CheckBox::IsChecked() const {
  return SendMessageW(hwnd_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}
