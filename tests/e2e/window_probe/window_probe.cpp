// The window probe library: message hooks that run inside the program under
// test, one answering the driver's questions about a window, one refusing
// the creation of a window, one spoiling a window's object.
#include "window_probe/window_probe.h"

#include <cwchar>

namespace {

void NameFor(wchar_t* name, size_t size, const wchar_t* prefix, DWORD id) {
  swprintf(name, size, L"%ls%lu", prefix, static_cast<unsigned long>(id));
}

void Fill(window_probe::Answer& answer, HWND window) {
  const auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  answer.hasFont =
      font != nullptr && GetObjectW(font, sizeof answer.log, &answer.log) == sizeof answer.log;
  // A child window has no window menu.
  HMENU menu =
      (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) ? nullptr : GetSystemMenu(window, FALSE);
  answer.hasMenu = menu != nullptr;
  answer.sizeCommandState = menu ? GetMenuState(menu, SC_SIZE, MF_BYCOMMAND) : 0;
}

void Answer(HWND window, DWORD askingProcess) {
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

// True when the window about to be created is the one to refuse; marks it.
bool IsRefused(const CREATESTRUCTW& creation) {
  // A name given as a resource number has no text to compare.
  if (creation.lpszName == nullptr || IS_INTRESOURCE(creation.lpszName)) return false;
  wchar_t name[96];
  NameFor(name, 96, window_probe::kRefusalPrefix, GetCurrentThreadId());
  HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name);
  if (mapping == nullptr) return false;
  bool refuse = false;
  if (auto* refusal = static_cast<window_probe::Refusal*>(
          MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(window_probe::Refusal)))) {
    refuse = wcscmp(creation.lpszName, refusal->caption) == 0;
    if (refuse) refusal->refused = 1;
    UnmapViewOfFile(refusal);
  }
  CloseHandle(mapping);
  return refuse;
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    WindowProbeHook(int code, WPARAM removal, LPARAM message) {
  const UINT request = RegisterWindowMessageW(window_probe::kRequestMessage);
  const auto* msg = reinterpret_cast<const MSG*>(message);
  if (code == HC_ACTION && removal == PM_REMOVE && msg->message == request)
    Answer(msg->hwnd, static_cast<DWORD>(msg->wParam));
  return CallNextHookEx(nullptr, code, removal, message);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK
    SpoilWindowHook(int code, WPARAM removal, LPARAM message) {
  const UINT spoil = RegisterWindowMessageW(window_probe::kSpoilMessage);
  const auto* msg = reinterpret_cast<const MSG*>(message);
  if (code == HC_ACTION && removal == PM_REMOVE && msg->message == spoil)
    SetWindowLongPtrW(msg->hwnd, GWLP_USERDATA, window_probe::kSpoiltObject);
  return CallNextHookEx(nullptr, code, removal, message);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK
    RefuseWindowHook(int code, WPARAM window, LPARAM details) {
  if (code == HCBT_CREATEWND && IsRefused(*reinterpret_cast<CBT_CREATEWNDW*>(details)->lpcs))
    return 1;
  return CallNextHookEx(nullptr, code, window, details);
}
