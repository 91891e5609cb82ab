#include "app/command_line.h"

#include "host/win32.h"
#include "ui/main_form.h"

// After <windows.h>.
#include <shellapi.h>

#include <cwchar>

namespace {

// The first file's full path, as long as Windows paths go; it stays for the
// window's posted request.
wchar_t firstFile[32768];

}  // namespace

void ChooseCommandLineFiles(MainForm& form) {
  int count = 0;
  // Split as the C run-time splits: quotes hold a name with spaces together.
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return;
  int first = 1;
  // The copy started with an administrator's rights is told that a backup
  // was asked for.
  if (count > first && wcscmp(arguments[first], L"--backup") == 0) {
    form.AskForBackup();
    ++first;
  }
  if (count > first) {
    // The current directory is still the start directory. A name that does
    // not resolve leaves the path empty, which names no file.
    const DWORD length =
        GetFullPathNameW(arguments[first], std::size(firstFile), firstFile, nullptr);
    if (length >= std::size(firstFile)) firstFile[0] = L'\0';
    form.ChooseOnStart(static_cast<UINT>(count - first), firstFile);
  }
  LocalFree(arguments);
}
