#include "app/error_report.h"

#include "app/halt_program.h"
#include "app/report_text.h"
#include "host/host.h"
#include "host/wide_text.h"
#include "host/win32.h"
#include "patch/working_copy.h"
#include "ui/frame_state.h"

namespace {

// The longest module path the report names.
constexpr DWORD kModulePathLimit = 260;

// When memory is too short even for the report.
constexpr wchar_t kFallbackReport[] = L"Out of memory";

std::wstring ReportTextOrFallback(const Exception& error, uintptr_t codePosition) {
  try {
    return WideFromUtf8(ErrorReportText(error, codePosition));
  } catch (...) {
    return kFallbackReport;
  }
}

[[noreturn]] void ShowReport(const std::wstring& text) {
  // An error unwinding through an operation has removed the working copy
  // already; a fault has not, and the process never comes back to it.
  RemoveWorkingCopy();
  // A quit event left by the failed loop would close the box at once.
  MSG quit;
  while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  MessageBoxW(nullptr, text.c_str(), nullptr, MB_OK | MB_SYSTEMMODAL);
  HaltProgram(1);
}

}  // namespace

std::string ErrorReportText(const Exception& error, uintptr_t codePosition) {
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
  const std::wstring text = ReportTextOrFallback(error, codePosition);
  if (MainWindow != nullptr) EnableWindow(MainWindow, FALSE);
  ShowReport(text);
}

void ReportUnhandledErrorFromAnyThread(const Exception& error, uintptr_t codePosition) {
  ShowReport(ReportTextOrFallback(error, codePosition));
}
