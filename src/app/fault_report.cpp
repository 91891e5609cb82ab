#include "app/fault_report.h"

#include "app/error_report.h"
#include "base/report_text.h"
#include "host/host.h"
#include "host/wide_text.h"
#include "host/win32.h"

namespace {

EXCEPTION_RECORD fault;
LONG faultSeen = 0;

// Error severity: the two top bits of the code.
bool IsErrorCode(DWORD code) {
  return (code & 0xC0000000u) == 0xC0000000u;
}

HMODULE ModuleHolding(const void* address) {
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(address, &region, sizeof region) == 0) return nullptr;
  return static_cast<HMODULE>(region.AllocationBase);
}

Text ModuleFileName(HMODULE module) {
  if (module == nullptr) return {};
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return {};
  return NamePart(Utf8FromWide(std::wstring_view(path, length)));
}

DWORD WINAPI ReportFault(void*) {
  const uint32_t address =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fault.ExceptionAddress));
  const Text module = ModuleFileName(ModuleHolding(fault.ExceptionAddress));
  const bool hasAccess = fault.NumberParameters >= 2;
  const FaultFacts facts{
      fault.ExceptionCode,
      address,
      module,
      hasAccess && fault.ExceptionInformation[0] == 1,
      hasAccess ? static_cast<uint32_t>(fault.ExceptionInformation[1]) : 0,
  };
  ReportUnhandledErrorFromAnyThread(FaultException(facts), address);
}

// The faulting thread may have no stack left (a stack overflow): the report
// runs on a thread of its own while this one waits for the end.
[[noreturn]] void ReportOnFreshStack(const EXCEPTION_RECORD& record) {
  if (InterlockedExchange(&faultSeen, 1) != 0) ExitProcess(1);
  fault = record;
  const HANDLE thread = CreateThread(nullptr, 256 * 1024, ReportFault, nullptr, 0, nullptr);
  if (thread != nullptr) WaitForSingleObject(thread, INFINITE);
  ExitProcess(1);
}

// Our own code handles no fault, so one that starts in our image is final:
// it is reported here, before the system could pass it on or swallow it.
LONG CALLBACK OnFirstChanceFault(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD& record = *info->ExceptionRecord;
  if (!IsErrorCode(record.ExceptionCode) ||
      ModuleHolding(record.ExceptionAddress) != GetModuleHandleW(nullptr)) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  ReportOnFreshStack(record);
}

LONG WINAPI OnUnhandledFault(EXCEPTION_POINTERS* info) {
  ReportOnFreshStack(*info->ExceptionRecord);
}

}  // namespace

void InstallFaultReport() {
  AddVectoredExceptionHandler(1, OnFirstChanceFault);
  SetUnhandledExceptionFilter(OnUnhandledFault);
}
