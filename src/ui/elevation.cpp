/*
 * Finds out whether the process is elevated and starts the executable again through the "runas"
 * verb. Both take their system functions from Lookup and answer false when one is missing. The
 * second copy learns the file and the backup choice from its command line alone.
 */
#include "ui/elevation.h"

#include "host/host.h"
#include "host/unique_handle_win32.h"
#include "host/wide_text.h"
#include "host/win32.h"

// Not part of the lean <windows.h>.
#include <shellapi.h>

namespace {

// Looked up at run time: the program must start where these are missing,
// and a first use costs no imports.
template <typename Function>
Function Lookup(const wchar_t* library, const char* name) {
  // The library is not released again, so the function pointer stays valid for the caller.
  const HMODULE module = LoadLibraryW(library);
  return module == nullptr
             ? nullptr
             : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

bool ProcessRunsElevated() {
  using OpenToken = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
  using TokenInformation = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
  const auto open = Lookup<OpenToken>(L"advapi32.dll", "OpenProcessToken");
  const auto query = Lookup<TokenInformation>(L"advapi32.dll", "GetTokenInformation");
  if (open == nullptr || query == nullptr) return false;
  HANDLE raw = nullptr;
  if (!open(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  const KernelHandle token(raw);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  // Fails where tokens know no elevation (Windows XP): not elevated.
  return query(token.Get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

Text ElevatedCopyArguments(const Text& file, bool backup) {
  // With a backup, C:\a.bin gives --backup "C:\a.bin"; without one, just "C:\a.bin". The quotes
  // keep a path with spaces in one argument.
  return Joined({backup ? kBackupArgument : "", backup ? " \"" : "\"", file, "\""});
}

bool StartElevatedCopy(const Text& file, bool backup, const Text& folder) {
  using Execute = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);
  const auto execute = Lookup<Execute>(L"shell32.dll", "ShellExecuteExW");
  if (execute == nullptr) return false;
  // These three texts must live until the call below, as settings only points into them.
  const WideText program = WideFromUtf8(OwnExecutablePath());
  const WideText parameters = WideFromUtf8(ElevatedCopyArguments(file, backup));
  const WideText directory = WideFromUtf8(folder);
  SHELLEXECUTEINFOW settings{};
  settings.cbSize = sizeof settings;
  // Makes the call finish its work before returning, so this thread may end right afterwards.
  settings.fMask = SEE_MASK_NOASYNC;
  settings.lpVerb = L"runas";
  settings.lpFile = program.c_str();
  settings.lpParameters = parameters.c_str();
  // Null lets the new process start in the current directory.
  settings.lpDirectory = directory.empty() ? nullptr : directory.c_str();
  settings.nShow = SW_SHOWNORMAL;
  // Also false when the user declines the system's request.
  return execute(&settings) != 0;
}
