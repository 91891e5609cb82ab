#include "driver/probe_query.h"

#include <stdexcept>

#include "driver/unique_handle.h"
#include "host/wide_text.h"
#include "window_probe/window_probe.h"

namespace e2e {
namespace {

constexpr DWORD kAnswerTimeoutMs = 5000;

std::string probePath;

[[noreturn]] void Fail(const std::string& what) {
  const DWORD error = GetLastError();
  throw std::runtime_error("window probe: " + what + " (error " + std::to_string(error) + ")");
}

HMODULE ProbeLibrary() {
  static HMODULE library = nullptr;
  if (library == nullptr) {
    if (probePath.empty()) throw std::runtime_error("window probe: no library given");
    library = LoadLibraryW(WideFromUtf8(probePath).c_str());
    if (library == nullptr) Fail("cannot load " + probePath);
  }
  return library;
}

class Hook {
 public:
  Hook(HOOKPROC proc, HMODULE library, DWORD threadId)
      : hook_(SetWindowsHookExW(WH_GETMESSAGE, proc, library, threadId)) {
    if (hook_ == nullptr) Fail("SetWindowsHookExW failed");
  }
  Hook(const Hook&) = delete;
  Hook& operator=(const Hook&) = delete;
  ~Hook() { UnhookWindowsHookEx(hook_); }

 private:
  HHOOK hook_;
};

// Throws when the probe cannot be loaded or gets no answer in time.
window_probe::Answer Ask(HWND window) {
  HMODULE library = ProbeLibrary();
  auto proc = reinterpret_cast<HOOKPROC>(
      reinterpret_cast<void*>(GetProcAddress(library, window_probe::kHookName)));
  if (proc == nullptr) Fail("no hook procedure in the library");

  const std::wstring self = std::to_wstring(GetCurrentProcessId());
  UniqueHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                          sizeof(window_probe::Answer),
                                          (window_probe::kAnswerPrefix + self).c_str()));
  if (!mapping.IsValid()) Fail("CreateFileMappingW failed");
  UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, (window_probe::kDonePrefix + self).c_str()));
  if (!done.IsValid()) Fail("CreateEventW failed");

  {
    Hook hook(proc, library, GetWindowThreadProcessId(window, nullptr));
    PostMessageW(window, RegisterWindowMessageW(window_probe::kRequestMessage),
                 GetCurrentProcessId(), 0);
    if (WaitForSingleObject(done.Get(), kAnswerTimeoutMs) != WAIT_OBJECT_0)
      Fail("no answer from the window's thread");
  }
  const void* view =
      MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, sizeof(window_probe::Answer));
  if (view == nullptr) Fail("MapViewOfFile failed");
  const window_probe::Answer answer = *static_cast<const window_probe::Answer*>(view);
  UnmapViewOfFile(view);
  return answer;
}

}  // namespace

void UseWindowProbe(const std::string& libraryPath) {
  probePath = libraryPath;
}

std::optional<FontInfo> FontOf(HWND window) {
  const window_probe::Answer answer = Ask(window);
  if (!answer.hasFont) return std::nullopt;
  FontInfo info;
  info.log = answer.log;
  info.face = Utf8FromWide(info.log.lfFaceName);
  return info;
}

std::optional<UINT> SizeCommandState(HWND window) {
  const window_probe::Answer answer = Ask(window);
  if (!answer.hasMenu) return std::nullopt;
  return answer.sizeCommandState;
}

}  // namespace e2e
