// Program entry: start-up, the main window, the event loop, and the
// outermost level, where a raised error ends in the report.
#include <memory>

#include "app/dll_search.h"
#include "app/error_report.h"
#include "app/event_loop.h"
#include "app/fault_report.h"
#include "app/halt_program.h"
#include "host/win32.h"
#include "ui/frame_state.h"
#include "ui/main_form.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  LimitDllSearch();
  InstallFaultReport();
  LoadCommonControls();

  // Outside the try: after an error the window stays on screen until the
  // process ends.
  std::unique_ptr<MainForm> form;
  try {
    form = BuildMainForm();
    RunEventLoop(form, showCommand);
  } catch (const Exception& error) {
    ReportUnhandledError(error, error.CodePosition);
  } catch (...) {
    const Exception error = ForeignException(reinterpret_cast<uintptr_t>(&wWinMain));
    ReportUnhandledError(error, error.CodePosition);
  }
  HaltProgram(0);
}
