#include "app/error_report.h"

#include "app/halt_program.h"
#include "base/report_text.h"
#include "base/way_out.h"
#include "host/host.h"
#include "host/wide_text.h"
#include "host/win32.h"
#include "ui/frame_state.h"

namespace {

// The longest module path the report names.
constexpr DWORD kModulePathLimit = 260;

// When memory is too short even for the report.
constexpr wchar_t kFallbackReport[] = L"Out of memory";

// Building the report's text can run out of memory and so raise "Out of
// memory" again, which comes back here while this is set.
bool buildingText = false;

WideText ReportText(const Exception& error, uintptr_t codePosition) {
  buildingText = true;
  WideText text = WideFromUtf8(ErrorReportText(error, codePosition));
  buildingText = false;
  return text;
}

[[noreturn]] void ShowReport(const wchar_t* text) {
  // Nothing unwinds: the open files are closed, a journal played back and
  // the working copy removed here, before the box, so that the user may
  // deal with the files while it is up. Each step runs once, so a step that
  // runs out of memory and comes back here does not run again.
  RunWayOut();
  // A quit event left by the failed loop would close the box at once.
  MSG quit;
  while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  MessageBoxW(nullptr, text, nullptr, MB_OK | MB_SYSTEMMODAL);
  HaltProgram(1);
}

// Only from the window's own thread: another one would wait on it.
void DisableMainWindow() {
  if (MainWindow != nullptr &&
      GetWindowThreadProcessId(MainWindow, nullptr) == GetCurrentThreadId()) {
    EnableWindow(MainWindow, FALSE);
  }
}

}  // namespace

Text ErrorReportText(const Exception& error, uintptr_t codePosition) {
  MEMORY_BASIC_INFORMATION region{};
  wchar_t path[kModulePathLimit + 1];
  if (VirtualQuery(reinterpret_cast<const void*>(codePosition), &region, sizeof region) != 0 &&
      region.AllocationBase != nullptr) {
    const DWORD length =
        GetModuleFileNameW(static_cast<HMODULE>(region.AllocationBase), path, kModulePathLimit + 1);
    if (length != 0) {
      const std::wstring_view name(path, length < kModulePathLimit ? length : kModulePathLimit);
      const uintptr_t offset = codePosition - reinterpret_cast<uintptr_t>(region.AllocationBase);
      return FormatErrorReport(Utf8FromWide(name), static_cast<uint32_t>(offset), error.Message);
    }
  }
  return FormatErrorReport(OwnExecutablePath(), static_cast<uint32_t>(codePosition - 4096),
                           error.Message);
}

void ReportUnhandledError(const Exception& error, uintptr_t codePosition) {
  if (buildingText) {
    DisableMainWindow();
    ShowReport(kFallbackReport);
  }
  const WideText text = ReportText(error, codePosition);
  DisableMainWindow();
  ShowReport(text.c_str());
}

void ReportUnhandledErrorFromAnyThread(const Exception& error, uintptr_t codePosition) {
  ShowReport(ReportText(error, codePosition).c_str());
}
