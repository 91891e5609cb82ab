// The font probe library: a message hook that runs inside the program under
// test and answers the driver's request for a control's font.
#include "font_probe/font_probe.h"

#include <cwchar>

namespace {

void NameFor(wchar_t* name, size_t size, const wchar_t* prefix, WPARAM processId) {
  swprintf(name, size, L"%ls%lu", prefix, static_cast<unsigned long>(processId));
}

void Answer(HWND control, WPARAM askingProcess) {
  wchar_t name[96];
  NameFor(name, 96, font_probe::kAnswerPrefix, askingProcess);
  // Opens what the asking process has created under its own id. If that is gone, nobody is
  // waiting, so no event is set.
  HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name);
  if (mapping == nullptr) return;
  if (auto* answer = static_cast<font_probe::Answer*>(
          MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(font_probe::Answer)))) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    // The handle is valid in this process, so the full description can be copied out. GetObjectW
    // returns the bytes it wrote, and anything but a whole LOGFONTW counts as no font.
    answer->hasFont =
        font != nullptr && GetObjectW(font, sizeof answer->log, &answer->log) == sizeof answer->log;
    UnmapViewOfFile(answer);
  }
  CloseHandle(mapping);
  NameFor(name, 96, font_probe::kDonePrefix, askingProcess);
  // Signalled only after the answer is written, so the driver never reads it half filled.
  if (HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, name)) {
    SetEvent(done);
    CloseHandle(done);
  }
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    FontProbeHook(int code, WPARAM removal, LPARAM message) {
  // The same string gives the same message number in both processes.
  const UINT request = RegisterWindowMessageW(font_probe::kRequestMessage);
  const auto* msg = reinterpret_cast<const MSG*>(message);
  // The hook also sees messages that are merely peeked at; requiring PM_REMOVE answers each
  // request once.
  if (code == HC_ACTION && removal == PM_REMOVE && msg->message == request)
    Answer(msg->hwnd, msg->wParam);
  return CallNextHookEx(nullptr, code, removal, message);
}
