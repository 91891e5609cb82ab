#include "driver/unix_link.h"

#include <functional>

#include "driver/wait.h"
#include "host/unique_handle_win32.h"
#include "host/wide_text.h"
#include "host/win32.h"

namespace e2e {
namespace {

// Runs a Unix program, started by its Unix path, then waits until done()
// holds: Wine gives such a process no handle to wait on.
bool RunUnixProgram(const std::string& commandLine, const std::function<bool()>& done) {
  std::wstring command = WideFromUtf8(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  return WaitUntil(done, Milliseconds(10000));
}

// Found by a search: Wine gives a link to a device no attributes.
bool Listed(const std::string& path) {
  WIN32_FIND_DATAW found;
  const FindHandle search(FindFirstFileW(WideFromUtf8(path).c_str(), &found));
  return search.IsValid();
}

}  // namespace

UnixLink::UnixLink(const std::string& path, const std::string& target) : path_(path) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* const name = unixName != nullptr ? unixName(WideFromUtf8(path).c_str()) : nullptr;
  if (name == nullptr) return;
  unixPath_ = name;
  HeapFree(GetProcessHeap(), 0, name);
  made_ = RunUnixProgram("/bin/ln -s \"" + target + "\" \"" + unixPath_ + "\"",
                         [&] { return Listed(path_); });
}

UnixLink::~UnixLink() {
  // Removing the folder that holds it would read the device.
  if (!unixPath_.empty()) {
    RunUnixProgram("/bin/rm -f \"" + unixPath_ + "\"", [&] { return !Listed(path_); });
  }
}

}  // namespace e2e
