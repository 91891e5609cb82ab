/*
 * Has a library's hook procedures read or change things inside another process, on the thread that
 * owns a window. The calls share one pattern: put named shared memory in place where it is needed,
 * hook the thread, post a registered message that the hook sees as it is taken from the queue, and
 * keep the hook until an answer shows that this has happened. Ask is that round trip for font and
 * menu, and AwaitPostedMessages reuses it as a barrier behind other messages. WindowRefusal and
 * WriteKill instead keep their shared memory for as long as they live. UseWindowProbe has to come
 * before all of these.
 */
#include "driver/probe_query.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <stdexcept>

#include "driver/wait.h"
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
  // After a successful load the path is not looked at again; a failed one leaves the handle null,
  // so the next call tries anew.
  if (library == nullptr) {
    if (probePath.empty()) throw std::runtime_error("window probe: no library given");
    library = LoadLibraryW(WideFromUtf8(probePath).c_str());
    if (library == nullptr) Fail("cannot load " + probePath);
  }
  return library;
}

HOOKPROC HookProcedure(const char* name) {
  auto proc =
      reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(ProbeLibrary(), name)));
  if (proc == nullptr) Fail(std::string("no ") + name + " in the library");
  return proc;
}

// A view of shared memory, unmapped when it goes.
template <class T>
class SharedView {
 public:
  SharedView(HANDLE mapping, DWORD access)
      : view_(static_cast<T*>(MapViewOfFile(mapping, access, 0, 0, sizeof(T)))) {
    // A constructor that throws gets no destructor call, so the destructor never sees a null view.
    if (view_ == nullptr) Fail("MapViewOfFile failed");
  }
  SharedView(const SharedView&) = delete;
  SharedView& operator=(const SharedView&) = delete;
  ~SharedView() { UnmapViewOfFile(view_); }
  T* operator->() const { return view_; }
  T& operator*() const { return *view_; }

 private:
  T* view_;
};

// The block lasts as long as some handle or view of it is open. If the name still exists, this
// opens the same block with its old contents, which is why fields such as refused and posted are
// reset by hand.
KernelHandle SharedMemory(size_t size, const std::wstring& name) {
  KernelHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                          static_cast<DWORD>(size), name.c_str()));
  if (!mapping.IsValid()) Fail("CreateFileMappingW failed");
  return mapping;
}

KernelHandle RefusalMemory(DWORD threadId, const std::string& caption) {
  KernelHandle mapping = SharedMemory(sizeof(window_probe::Refusal),
                                      window_probe::kRefusalPrefix + std::to_wstring(threadId));
  SharedView<window_probe::Refusal> refusal(mapping.Get(), FILE_MAP_WRITE);
  // Cut so that the closing null fits; copy does not write one itself.
  const std::wstring wide =
      std::wstring(WideFromUtf8(caption)).substr(0, std::size(refusal->caption) - 1);
  wide.copy(refusal->caption, wide.size());
  refusal->caption[wide.size()] = L'\0';
  refusal->refused = 0;
  return mapping;
}

// Posts a request to the window's thread and returns a copy of the answer. The names hold this
// process's id, which the message also carries in wParam. Throws when the event is not set within
// kAnswerTimeoutMs.
window_probe::Answer Ask(HWND window) {
  const std::wstring self = std::to_wstring(GetCurrentProcessId());
  KernelHandle mapping =
      SharedMemory(sizeof(window_probe::Answer), window_probe::kAnswerPrefix + self);
  KernelHandle done(CreateEventW(nullptr, TRUE, FALSE, (window_probe::kDonePrefix + self).c_str()));
  if (!done.IsValid()) Fail("CreateEventW failed");
  // The probe may not have let go of the last answer's event yet; then this
  // is that event, still set, and would pass the wait before this answer.
  ResetEvent(done.Get());
  {
    ProbeHook hook(WH_GETMESSAGE, window_probe::kHookName,
                   GetWindowThreadProcessId(window, nullptr));
    PostMessageW(window, RegisterWindowMessageW(window_probe::kRequestMessage),
                 GetCurrentProcessId(), 0);
    if (WaitForSingleObject(done.Get(), kAnswerTimeoutMs) != WAIT_OBJECT_0)
      Fail("no answer from the window's thread");
  }
  // The temporary view lasts to the end of the return statement, so the answer is copied before
  // the memory is unmapped.
  return *SharedView<window_probe::Answer>(mapping.Get(), FILE_MAP_READ);
}

}  // namespace

// To run in another process's thread, a hook procedure must lie in a library that the system can
// load there, hence the module handle beside it.
ProbeHook::ProbeHook(int kind, const char* procName, DWORD threadId)
    : hook_(SetWindowsHookExW(kind, HookProcedure(procName), ProbeLibrary(), threadId)) {
  if (hook_ == nullptr) Fail("SetWindowsHookExW failed");
}

ProbeHook::~ProbeHook() {
  UnhookWindowsHookEx(hook_);
}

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

// Filled before the hook goes in, so that the hook never reads it half made.
void AwaitPostedMessages(HWND window) {
  // Posted messages are taken in order, so an answer to this request means the earlier ones were
  // taken too. The answer itself is dropped, and a thread that stays busy too long makes this
  // throw.
  Ask(window);
}

void DropFiles(HWND window, const std::vector<std::string>& paths) {
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  KernelHandle mapping =
      SharedMemory(sizeof(window_probe::Drop), window_probe::kDropPrefix + std::to_wstring(thread));
  {
    SharedView<window_probe::Drop> drop(mapping.Get(), FILE_MAP_WRITE);
    std::wstring list;
    // Each path ends in a null and the list in one more: "C:\a" and "C:\b" give 4 + 1 + 4 + 1 = 10
    // characters, so the array needs room for 11.
    for (const std::string& path : paths) list += std::wstring(WideFromUtf8(path)) + L'\0';
    if (list.size() + 1 > std::size(drop->files))
      throw std::runtime_error("too many files to drop");
    list.copy(drop->files, list.size());
    drop->files[list.size()] = L'\0';
    drop->posted = 0;
  }
  {
    ProbeHook hook(WH_GETMESSAGE, window_probe::kDropHookName, thread);
    PostMessageW(window, RegisterWindowMessageW(window_probe::kDropMessage), 0, 0);
    // The drop hook is still in place here. Without this wait it could be gone before the thread
    // took the message, and nothing would act on it.
    AwaitPostedMessages(window);
  }
  if (!SharedView<window_probe::Drop>(mapping.Get(), FILE_MAP_READ)->posted)
    throw std::runtime_error("window probe: the drop was not posted");
}

// The new DPI travels in wParam, so no shared memory of its own is needed.
void ChangeDpi(HWND window, int dpi) {
  ProbeHook hook(WH_GETMESSAGE, window_probe::kDpiChangeHookName,
                 GetWindowThreadProcessId(window, nullptr));
  PostMessageW(window, RegisterWindowMessageW(window_probe::kDpiChangeMessage),
               static_cast<WPARAM>(dpi), 0);
  AwaitPostedMessages(window);
}

// Members are built in the order of their declaration and destroyed in reverse: the caption is in
// shared memory before the hook can look for it, and the hook goes before the memory does.
WindowRefusal::WindowRefusal(DWORD threadId, const std::string& caption)
    : mapping_(RefusalMemory(threadId, caption)),
      hook_(WH_CBT, window_probe::kRefuseHookName, threadId) {}

bool WindowRefusal::Refused() const {
  return SharedView<window_probe::Refusal>(mapping_.Get(), FILE_MAP_READ)->refused != 0;
}

WriteKill::WriteKill(HWND window) {
  DWORD processId = 0;
  const DWORD threadId = GetWindowThreadProcessId(window, &processId);
  // Named by process rather than by thread, as the calls are counted for the whole program.
  mapping_ = SharedMemory(sizeof(window_probe::WriteKill),
                          window_probe::kWriteKillPrefix + std::to_wstring(processId));
  view_ = MapViewOfFile(mapping_.Get(), FILE_MAP_WRITE, 0, 0, sizeof(window_probe::WriteKill));
  if (view_ == nullptr) Fail("MapViewOfFile failed");
  auto* state = static_cast<window_probe::WriteKill*>(view_);
  {
    ProbeHook hook(WH_GETMESSAGE, window_probe::kWriteKillHookName, threadId);
    PostMessageW(window, RegisterWindowMessageW(window_probe::kWriteKillMessage), 0, 0);
    // The library stays in the process once it has replaced the imports.
    WaitUntil([&] { return InterlockedCompareExchange(&state->replaced, 0, 0) != 0; },
              Milliseconds(kAnswerTimeoutMs));
  }
  // Exchanging 0 for 0 changes nothing and serves as an atomic read. The result of WaitUntil is
  // not needed, because this value tells the three cases apart: 0 is no reply yet, below 0 nothing
  // to replace, above 0 success.
  const LONG replaced = InterlockedCompareExchange(&state->replaced, 0, 0);
  if (replaced == 0) Fail("the program's imports were not replaced in time");
  if (replaced < 0) Fail("the program imports none of the calls to count");
}

WriteKill::~WriteKill() {
  UnmapViewOfFile(view_);
}

// The order matters while the program runs. Clearing endAt first leaves it only counting while
// count and after change; k goes in last, when both already hold their new values.
void WriteKill::Arm(uint32_t k, bool after) {
  auto* state = static_cast<window_probe::WriteKill*>(view_);
  InterlockedExchange(&state->endAt, 0);
  InterlockedExchange(&state->count, 0);
  InterlockedExchange(&state->after, after ? 1 : 0);
  InterlockedExchange(&state->endAt, static_cast<LONG>(k));
}

uint32_t WriteKill::Count() const {
  auto* state = static_cast<window_probe::WriteKill*>(view_);
  return static_cast<uint32_t>(InterlockedCompareExchange(&state->count, 0, 0));
}

std::vector<FileCall> WriteKill::Calls() const {
  const auto* state = static_cast<const window_probe::WriteKill*>(view_);
  std::vector<FileCall> calls;
  // The count may run past the log's capacity, so only entries that exist are read; with room for
  // 100 and a count of 120, the result has 100 entries.
  const LONG logged = std::min<LONG>(static_cast<LONG>(Count()), window_probe::kWriteKillLogged);
  for (LONG i = 0; i < logged; ++i) {
    const window_probe::WriteCall& call = state->calls[i];
    // The index comes from shared memory and is checked against the name table before use; one
    // outside it is shown as "?".
    const bool known =
        call.call >= 0 && call.call < static_cast<LONG>(std::size(window_probe::kWriteKillCalls));
    // wcsnlen stops at the array's end, so a target that fills it without a null is still read
    // within bounds.
    calls.push_back(FileCall{
        known ? window_probe::kWriteKillCalls[call.call] : "?",
        Utf8FromWide(std::wstring(call.target, wcsnlen(call.target, std::size(call.target)))),
        call.position, call.size});
  }
  return calls;
}

DWORD WriteKill::KilledExitCode() {
  return window_probe::kKilledExitCode;
}

}  // namespace e2e
