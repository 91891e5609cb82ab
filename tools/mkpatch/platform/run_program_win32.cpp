#include "host/unique_handle_win32.h"
#include "host/wide_text.h"
#include "host/win32.h"
#include "mkpatch/platform/run_program.h"

namespace mkpatch {
namespace {

// One argument as the C run-time's parser reads it back: quotes around it
// when needed, backslashes doubled only before a quote.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::string ErrorText(DWORD error) {
  return "Windows error " + std::to_string(error);
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& arguments) {
  ProgramRun run;
  std::wstring line;
  for (const std::string& a : arguments) {
    if (!line.empty()) line += L' ';
    AppendQuoted(line, WideFromUtf8(a));
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  KernelHandle readEnd;
  KernelHandle writeEnd;
  if (!CreatePipe(readEnd.Receive(), writeEnd.Receive(), &inherit, 0) ||
      !SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0)) {
    run.Why = ErrorText(GetLastError());
    return run;
  }
  const KernelHandle nothing(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         &inherit, OPEN_EXISTING, 0, nullptr));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing.Get();
  startup.hStdOutput = writeEnd.Get();
  startup.hStdError = writeEnd.Get();
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process)) {
    run.Why = ErrorText(GetLastError());
    return run;
  }
  const KernelHandle processHandle(process.hProcess);
  const KernelHandle threadHandle(process.hThread);
  writeEnd.Reset();
  char block[4096];
  DWORD got = 0;
  while (ReadFile(readEnd.Get(), block, sizeof block, &got, nullptr) && got > 0) {
    run.Output.append(block, got);
  }
  WaitForSingleObject(processHandle.Get(), INFINITE);
  DWORD status = 0;
  if (!GetExitCodeProcess(processHandle.Get(), &status)) {
    run.Why = ErrorText(GetLastError());
    return run;
  }
  run.Status = static_cast<int>(status);
  return run;
}

}  // namespace mkpatch
