// The window probe library: a message hook that runs inside the program
// under test and answers the driver's request about one of its windows.
#include "window_probe/window_probe.h"

#include <cwchar>

namespace {

void NameFor(wchar_t* name, size_t size, const wchar_t* prefix, WPARAM processId) {
  swprintf(name, size, L"%ls%lu", prefix, static_cast<unsigned long>(processId));
}

void Fill(window_probe::Answer& answer, HWND window) {
  const auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  answer.hasFont =
      font != nullptr && GetObjectW(font, sizeof answer.log, &answer.log) == sizeof answer.log;
  // A child window has no window menu; GetSystemMenu then gives null.
  HMENU menu =
      (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) ? nullptr : GetSystemMenu(window, FALSE);
  answer.hasMenu = menu != nullptr;
  answer.sizeCommandState = menu ? GetMenuState(menu, SC_SIZE, MF_BYCOMMAND) : 0;
}

void Answer(HWND window, WPARAM askingProcess) {
  wchar_t name[96];
  NameFor(name, 96, window_probe::kAnswerPrefix, askingProcess);
  HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name);
  if (mapping == nullptr) return;
  if (auto* answer = static_cast<window_probe::Answer*>(
          MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(window_probe::Answer)))) {
    Fill(*answer, window);
    UnmapViewOfFile(answer);
  }
  CloseHandle(mapping);
  NameFor(name, 96, window_probe::kDonePrefix, askingProcess);
  if (HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, name)) {
    SetEvent(done);
    CloseHandle(done);
  }
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    WindowProbeHook(int code, WPARAM removal, LPARAM message) {
  const UINT request = RegisterWindowMessageW(window_probe::kRequestMessage);
  const auto* msg = reinterpret_cast<const MSG*>(message);
  if (code == HC_ACTION && removal == PM_REMOVE && msg->message == request)
    Answer(msg->hwnd, msg->wParam);
  return CallNextHookEx(nullptr, code, removal, message);
}
