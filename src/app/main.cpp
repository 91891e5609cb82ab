// Program entry: start-up, the main window and the event loop. A raised
// error never comes back here: it is reported where it arose.
#include <memory>

#include "app/command_line.h"
#include "app/dll_search.h"
#include "app/event_loop.h"
#include "app/fault_report.h"
#include "app/halt_program.h"
#include "host/win32.h"
#include "ui/main_form.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  LimitDllSearch();
  InstallFaultReport();
  LoadCommonControls();

  std::unique_ptr<MainForm> form = BuildMainForm();
  ChooseCommandLineFiles(*form);
  RunEventLoop(form, showCommand);
  HaltProgram(0);
}
