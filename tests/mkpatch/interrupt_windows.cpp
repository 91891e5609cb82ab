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

// A file in the folder whose name ends so (any file for an empty ending).
bool HasFile(const std::wstring& folder, const std::wstring& ending = L"") {
  WIN32_FIND_DATAW found;
  const FindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!search.IsValid()) return false;
  bool any = false;
  do {
    const std::wstring name = found.cFileName;
    any = any ||
          (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name.size() >= ending.size() &&
           name.compare(name.size() - ending.size(), ending.size(), ending) == 0);
  } while (!any && FindNextFileW(search.Get(), &found));
  return any;
}

// Prints the files in the folder, one a line.
void PrintFiles(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  const FindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!search.IsValid()) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      std::printf("  left: %ls\\%ls\n", folder.c_str(), found.cFileName);
    }
  } while (FindNextFileW(search.Get(), &found));
}

void RemoveFiles(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  FindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!search.IsValid()) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      DeleteFileW((folder + L"\\" + found.cFileName).c_str());
    }
  } while (FindNextFileW(search.Get(), &found));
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
  const auto temporaryThere = [&] { return HasFile(out, L".tmp") || HasFile(scratch); };
  // Part-way: while a temporary file is there, looked for every millisecond.
  // When the tool has finished before the event reached it (a loaded
  // machine), the run is made again.
  bool seen = false;
  BOOL sent = FALSE;
  DWORD waited = WAIT_FAILED;
  DWORD status = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    RemoveFiles(out);
    RemoveFiles(scratch);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // A child inherits whether Ctrl-C is ignored: the tool is started
    // heeding it, then this program stops heeding it, since Ctrl-C reaches
    // every process of the console.
    SetConsoleCtrlHandler(nullptr, FALSE);
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &startup, &process);
    SetConsoleCtrlHandler(nullptr, TRUE);
    if (!started) {
      std::printf("cannot start mkpatch: error %lu\n", GetLastError());
      return 1;
    }
    const KernelHandle child(process.hProcess);
    const KernelHandle thread(process.hThread);
    const ULONGLONG start = GetTickCount64();
    while (!temporaryThere() && WaitForSingleObject(child.Get(), 1) == WAIT_TIMEOUT &&
           GetTickCount64() - start < 60000) {
    }
    seen = temporaryThere();
    if (seen) sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    waited = WaitForSingleObject(child.Get(), 60000);
    GetExitCodeProcess(child.Get(), &status);
    // The tool finished first, or the event came after the patch was in place.
    const bool tooLate = status == 0 || HasFile(out, L".ips");
    if (seen && !tooLate) break;
    seen = false;
  }

  int failures = 0;
  if (!seen) std::puts("the tool was never interrupted while a temporary file stood"), ++failures;
  if (!sent) std::printf("Ctrl-C not sent: error %lu\n", GetLastError()), ++failures;
  if (waited != WAIT_OBJECT_0) std::puts("mkpatch did not end"), ++failures;
  if (status != 130) std::printf("exit status %lu, not 130\n", status), ++failures;
  if (HasFile(out) || HasFile(scratch)) {
    std::puts("a file was left behind");
    PrintFiles(out);
    PrintFiles(scratch);
    ++failures;
  }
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
