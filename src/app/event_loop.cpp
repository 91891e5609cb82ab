#include "app/event_loop.h"

#include "host/win32.h"
#include "ui/frame_state.h"
#include "ui/main_form.h"

void RunEventLoop(std::unique_ptr<MainForm>& form, int showCommand) {
  ShowWindow(form->Handle(), showCommand);
  while (!TerminateRequested()) {
    MSG event;
    // Everything queued is handed on, even after the close request.
    while (PeekMessageW(&event, nullptr, 0, 0, PM_REMOVE)) {
      if (event.message == WM_QUIT) {
        RequestTerminate();
        continue;
      }
      // The window's keys work as in a dialog: Tab, Shift+Tab, Enter.
      const HWND window = form->Handle();
      if (window == nullptr || !IsDialogMessageW(window, &event)) {
        TranslateMessage(&event);
        DispatchMessageW(&event);
      }
      RaiseParkedError();
    }
    if (!TerminateRequested()) WaitMessage();
  }
  form.reset();
}
