/*
 * Puts up one top-level window with a fixed set of child controls and pumps messages until it is
 * destroyed, then hands back an exit status. Clicks on the three buttons with ids reach the window
 * procedure as WM_COMMAND, which answers with message boxes, an open-file dialog or the end of the
 * process. The text label is shared through a global that is set before the message loop starts.
 */
#include "probe_window.h"

#include <string>

#include "host/unique_handle_win32.h"
#include "host/wide_text.h"
#include "host/win32.h"

#include <commdlg.h>

namespace probe {
namespace {

// Numbered on from 101, so the last is 103; the other controls get id 0, which matches no case in
// ProbeProc.
enum : int { kGreetId = 101, kAskFileId, kFailId };

HWND label = nullptr;

HWND Child(HWND parent, const wchar_t* className, const char* text, DWORD style, DWORD exStyle,
           int left, int top, int width, int height, int id) {
  // For a WS_CHILD window the menu argument carries the control id, hence the cast.
  return CreateWindowExW(exStyle, className, WideFromUtf8(text).c_str(), WS_CHILD | style, left,
                         top, width, height, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

void AskForFile(HWND window) {
  // Zeroed because the dialog reads the buffer as its initial file name; empty means none is
  // offered.
  wchar_t path[262] = {};
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window;
  dialog.lpstrFilter = L"Any file (*.*)\0*.*\0";
  dialog.lpstrFile = path;
  dialog.nMaxFile = 262;
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  // FALSE covers a cancelled dialog and a failed one alike, so both show the same word.
  const std::wstring answer = GetOpenFileNameW(&dialog) ? std::wstring(path) : L"отмена";
  MessageBoxW(window, answer.c_str(), WideFromUtf8(kCaption).c_str(), MB_OK);
}

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kGreetId:
          MessageBoxW(window, L"Привет,\r\nмир", WideFromUtf8(kCaption).c_str(), MB_OK);
          // MessageBoxW blocks, so the label changes only once the box is closed.
          SetWindowTextW(label, L"после");
          return 0;
        case kAskFileId:
          AskForFile(window);
          return 0;
        case kFailId:
          MessageBoxW(nullptr, L"Отчёт", nullptr, MB_OK | MB_SYSTEMMODAL);
          // Leaves without WM_DESTROY or the loop's return, so the process ends with 1, not
          // kExitStatus.
          ExitProcess(1);
      }
      break;
    case WM_DESTROY:
      PostQuitMessage(kExitStatus);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int RunProbeWindow() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = ProbeProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = L"TesselkProbe";
  RegisterClassW(&windowClass);

  RECT outer{0, 0, kClientWidth, kClientHeight};
  // Moves left and top below zero: with 8-pixel side borders, left is -8 and right kClientWidth +
  // 8, so the width is the difference, kClientWidth + 16.
  AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
  HWND window = CreateWindowExW(0, L"TesselkProbe", WideFromUtf8(kCaption).c_str(),
                                WS_OVERLAPPEDWINDOW, kLeft, kTop, outer.right - outer.left,
                                outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return kNoWindowStatus;

  HWND memo = Child(window, L"Edit", "строка 1\r\nline 2",
                    WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_READONLY, WS_EX_CLIENTEDGE, 10, 10,
                    200, 40, 0);
  Child(window, L"Button", "Привет", WS_VISIBLE | WS_TABSTOP, 0, 10, 60, 80, 25, kGreetId);
  Child(window, L"Button", "Файл", WS_VISIBLE | WS_TABSTOP, 0, 100, 60, 80, 25, kAskFileId);
  Child(window, L"Button", "Сбой", WS_VISIBLE | WS_TABSTOP, 0, 190, 60, 80, 25, kFailId);
  Child(window, L"Button", " Флажок", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 10, 90, 120, 22,
        0);
  label = Child(window, L"Static", "до", WS_VISIBLE | SS_NOPREFIX, 0, 140, 95, 60, 17, 0);
  // Without WS_VISIBLE this one exists but stays hidden.
  Child(window, L"Static", "скрыта", 0, 0, 210, 95, 60, 17, 0);
  Child(window, L"Edit", "поле", WS_VISIBLE | WS_TABSTOP, WS_EX_CLIENTEDGE, 220, 10, 70, 20, 0);

  // The edit control does not own its font, so this object must outlive the message loop.
  const GdiObject<HFONT> font(CreateFontW(11, 0, 0, 0, 0, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0,
                                          0, 0, 0, L"MS Sans Serif"));
  SendMessageW(memo, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), FALSE);

  ShowWindow(window, SW_SHOWNORMAL);
  SetFocus(memo);
  MSG message;
  // Zero means WM_QUIT and -1 an error; either ends the loop.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace probe
