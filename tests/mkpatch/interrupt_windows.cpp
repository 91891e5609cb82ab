// An interrupted "mkpatch.exe create" on a 16 MiB pair leaves no temporary
// file and exits with 130. The console must be a real one (a terminal under
// Wine), so the test runs this program through "script".
//
//   mkpatch_interrupt_windows.exe MKPATCH.exe
#include <cstdio>
#include <string>

#include "host/unique_handle_win32.h"
#include "host/win32.h"

namespace {

bool WriteNoise(const std::wstring& name, uint32_t seed) {
  const FileHandle file(
      CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!file.IsValid()) return false;
  std::string block(1 << 20, '\0');
  bool ok = true;
  for (int i = 0; i < 16 && ok; ++i) {
    for (char& c : block) {
      seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
      c = static_cast<char>(seed);
    }
    DWORD written = 0;
    ok = WriteFile(file.Get(), block.data(), static_cast<DWORD>(block.size()), &written, nullptr) &&
         written == block.size();
  }
  return ok;
}

bool HasAnyFile(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  const FindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!search.IsValid()) return false;
  bool any = false;
  do {
    any = any || !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  } while (!any && FindNextFileW(search.Get(), &found));
  return any;
}

void RemoveFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  FindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (search.IsValid()) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveFolder(folder + L"\\" + name);
      } else {
        DeleteFileW((folder + L"\\" + name).c_str());
      }
    } while (FindNextFileW(search.Get(), &found));
    search.Reset();  // the folder cannot go while it is searched
  }
  RemoveDirectoryW(folder.c_str());
}

int Check(const std::wstring& mkpatch, const std::wstring& folder) {
  const std::wstring out = folder + L"\\out";
  const std::wstring scratch = folder + L"\\tmp";
  if (!CreateDirectoryW(out.c_str(), nullptr) || !CreateDirectoryW(scratch.c_str(), nullptr) ||
      !WriteNoise(folder + L"\\a", 1) || !WriteNoise(folder + L"\\b", 2)) {
    std::puts("cannot make the files");
    return 1;
  }
  // The tool's scratch files go to its temporary folder: this one.
  SetEnvironmentVariableW(L"TMP", scratch.c_str());
  SetEnvironmentVariableW(L"TEMP", scratch.c_str());
  std::wstring line = L"\"" + mkpatch + L"\" create \"" + folder + L"\\a\" \"" + folder +
                      L"\\b\" -o \"" + out + L"\\p.ips\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    std::printf("cannot start mkpatch: error %lu\n", GetLastError());
    return 1;
  }
  const KernelHandle child(process.hProcess);
  const KernelHandle thread(process.hThread);
  // Ctrl-C reaches every process of the console; this one lets it pass.
  SetConsoleCtrlHandler(nullptr, TRUE);
  bool seen = false;
  for (int i = 0; i < 6000 && !seen; ++i) {
    seen = HasAnyFile(out) || HasAnyFile(scratch);
    if (!seen) Sleep(10);
  }
  const BOOL sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  const DWORD waited = WaitForSingleObject(child.Get(), 60000);
  DWORD status = 0;
  GetExitCodeProcess(child.Get(), &status);

  int failures = 0;
  if (!seen) std::puts("no temporary file appeared"), ++failures;
  if (!sent) std::printf("Ctrl-C not sent: error %lu\n", GetLastError()), ++failures;
  if (waited != WAIT_OBJECT_0) std::puts("mkpatch did not end"), ++failures;
  if (status != 130) std::printf("exit status %lu, not 130\n", status), ++failures;
  if (HasAnyFile(out) || HasAnyFile(scratch)) std::puts("a file was left behind"), ++failures;
  return failures == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::puts("usage: mkpatch_interrupt_windows MKPATCH.exe");
    return 2;
  }
  wchar_t temporary[MAX_PATH];
  GetTempPathW(MAX_PATH, temporary);
  const std::wstring folder =
      std::wstring(temporary) + L"mkpatch-interrupt-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  const int status = Check(argv[1], folder);
  RemoveFolder(folder);
  std::puts(status == 0 ? "interrupted cleanly" : "FAILED");
  return status;
}
