/*
 * Reads the font of a control in another process by having a library's hook procedure run on the
 * control's own thread. FontOf makes a shared memory block and an event whose names end in this
 * process's id, then hooks the thread, posts a request and waits for the event before it copies
 * the answer out. UseFontProbe must have given the library's path beforehand; the library is
 * loaded once and then kept.
 */
#include "driver/font_query.h"

#include <stdexcept>

#include "driver/unique_handle.h"
#include "font_probe/font_probe.h"
#include "host/wide_text.h"

namespace e2e {
namespace {

constexpr DWORD kAnswerTimeoutMs = 5000;

std::string probePath;

[[noreturn]] void Fail(const std::string& what) {
  // Read first, since building the message may change the thread's last error.
  const DWORD error = GetLastError();
  throw std::runtime_error("font probe: " + what + " (error " + std::to_string(error) + ")");
}

HMODULE ProbeLibrary() {
  // Kept after the first successful load, so a later UseFontProbe has no effect; a failed load
  // leaves it null and is tried again.
  static HMODULE library = nullptr;
  if (library == nullptr) {
    if (probePath.empty()) throw std::runtime_error("font probe: no library given");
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

}  // namespace

void UseFontProbe(const std::string& libraryPath) {
  probePath = libraryPath;
}

std::optional<FontInfo> FontOf(HWND control) {
  HMODULE library = ProbeLibrary();
  auto proc = reinterpret_cast<HOOKPROC>(
      reinterpret_cast<void*>(GetProcAddress(library, font_probe::kHookName)));
  if (proc == nullptr) Fail("no hook procedure in the library");

  const std::wstring self = std::to_wstring(GetCurrentProcessId());
  UniqueHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                          sizeof(font_probe::Answer),
                                          (font_probe::kAnswerPrefix + self).c_str()));
  if (!mapping.IsValid()) Fail("CreateFileMappingW failed");
  UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, (font_probe::kDonePrefix + self).c_str()));
  if (!done.IsValid()) Fail("CreateEventW failed");

  font_probe::Answer answer{};
  {
    // The hook must last until the wait ends, as the thread runs it only when it takes the posted
    // message from its queue. The scope also removes it when Fail throws.
    Hook hook(proc, library, GetWindowThreadProcessId(control, nullptr));
    PostMessageW(control, RegisterWindowMessageW(font_probe::kRequestMessage),
                 GetCurrentProcessId(), 0);
    if (WaitForSingleObject(done.Get(), kAnswerTimeoutMs) != WAIT_OBJECT_0)
      Fail("no answer from the control's thread");
  }
  const void* view = MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, sizeof answer);
  if (view == nullptr) Fail("MapViewOfFile failed");
  answer = *static_cast<const font_probe::Answer*>(view);
  UnmapViewOfFile(view);

  if (!answer.hasFont) return std::nullopt;
  FontInfo info;
  info.log = answer.log;
  info.face = Utf8FromWide(info.log.lfFaceName);
  return info;
}

}  // namespace e2e
