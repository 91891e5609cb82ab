// The window probe library: message hooks that run inside the program under
// test, one answering the driver's questions about a window, one refusing
// the creation of a window, one spoiling a window's object, two that make
// the program's thread run out of stack or of memory, and one that counts
// the program's calls that change files and ends it at one of them.
// SetFileInformationByHandle and GetFinalPathNameByHandleW came with Vista.
#define _WIN32_WINNT 0x0600
#include "window_probe/window_probe.h"

#include <malloc.h>
#include <shlobj.h>

#include <cstring>
#include <cwchar>
#include <iterator>

namespace {

void NameFor(wchar_t* name, size_t size, const wchar_t* prefix, DWORD id) {
  swprintf(name, size, L"%ls%lu", prefix, static_cast<unsigned long>(id));
}

void Fill(window_probe::Answer& answer, HWND window) {
  const auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  answer.hasFont =
      font != nullptr && GetObjectW(font, sizeof answer.log, &answer.log) == sizeof answer.log;
  // A child window has no window menu.
  HMENU menu =
      (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) ? nullptr : GetSystemMenu(window, FALSE);
  answer.hasMenu = menu != nullptr;
  answer.sizeCommandState = menu ? GetMenuState(menu, SC_SIZE, MF_BYCOMMAND) : 0;
}

void Answer(HWND window, DWORD askingProcess) {
  wchar_t name[96];
  NameFor(name, 96, window_probe::kAnswerPrefix, askingProcess);
  HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name);
  if (mapping == nullptr) return;
  if (auto* answer = static_cast<window_probe::Answer*>(
          MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(window_probe::Answer)))) {
    Fill(*answer, window);
    UnmapViewOfFile(answer);
  }
  CloseHandle(mapping);
  NameFor(name, 96, window_probe::kDonePrefix, askingProcess);
  if (HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, name)) {
    SetEvent(done);
    CloseHandle(done);
  }
}

// True when the window about to be created is the one to refuse; marks it.
bool IsRefused(const CREATESTRUCTW& creation) {
  // A name given as a resource number has no text to compare.
  if (creation.lpszName == nullptr || IS_INTRESOURCE(creation.lpszName)) return false;
  wchar_t name[96];
  NameFor(name, 96, window_probe::kRefusalPrefix, GetCurrentThreadId());
  HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name);
  if (mapping == nullptr) return false;
  bool refuse = false;
  if (auto* refusal = static_cast<window_probe::Refusal*>(
          MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(window_probe::Refusal)))) {
    refuse = wcscmp(creation.lpszName, refusal->caption) == 0;
    if (refuse) refusal->refused = 1;
    UnmapViewOfFile(refusal);
  }
  CloseHandle(mapping);
  return refuse;
}

constexpr uintptr_t kPage = 4096;

// The stack's reserved bottom, from the thread's information block.
uintptr_t StackBottom() {
  uintptr_t bottom;
#if defined(__x86_64__)
  asm("movq %%gs:0x1478, %0" : "=r"(bottom));
#else
  asm("movl %%fs:0xE0C, %0" : "=r"(bottom));
#endif
  return bottom;
}

// Where the last guard page of the stack ends: the system commits the stack
// page by page as it grows, silently, until a guard page is touched that
// lies within two pages of the bottom; that one raises the overflow.
uintptr_t StackEdge() {
  return StackBottom() + 2 * kPage;
}

// Touches the stack downwards page by page, so that everything above the
// edge is committed and only the last guard page is left.
__attribute__((noinline)) void CommitStackToEdge() {
  volatile char here = 0;
  const uintptr_t edge = StackEdge();
  for (uintptr_t page = reinterpret_cast<uintptr_t>(&here) & ~(kPage - 1); page >= edge;
       page -= kPage) {
    (void)*reinterpret_cast<volatile const char*>(page);
  }
}

// Read by absolute address, as nothing relative to the stack is valid there.
WNDPROC edgeProcedure;
HWND edgeWindow;

// Calls the window procedure with WM_NULL on a stack that ends right below
// the call's return address: the procedure's first push touches the last
// guard page, so the overflow arises in its own code.
__attribute__((noinline)) void CallOnStackEdge(WNDPROC procedure, HWND window) {
  edgeProcedure = procedure;
  edgeWindow = window;
  CommitStackToEdge();
#if defined(__x86_64__)
  // The four arguments go in registers; the 32 bytes above the return
  // address that the callee may keep them in lie above the edge, committed.
  const uintptr_t top = StackEdge() + sizeof(void*);
  asm volatile(
      "movq %%rsp, %%rbx\n\t"
      "movq %[top], %%rsp\n\t"
      "movq %[window], %%rcx\n\t"
      "xorl %%edx, %%edx\n\t"
      "xorl %%r8d, %%r8d\n\t"
      "xorl %%r9d, %%r9d\n\t"
      "call *%[procedure]\n\t"
      "movq %%rbx, %%rsp\n\t"
      :
      : [top] "r"(top), [window] "m"(edgeWindow), [procedure] "m"(edgeProcedure)
      : "rax", "rbx", "rcx", "rdx", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2", "xmm3",
        "xmm4", "xmm5", "memory", "cc");
#else
  const uintptr_t top = StackEdge() + 4 * sizeof(void*) + sizeof(void*);
  asm volatile(
      "movl %%esp, %%esi\n\t"
      "movl %[top], %%esp\n\t"
      "pushl $0\n\t"
      "pushl $0\n\t"
      "pushl $0\n\t"
      "pushl %[window]\n\t"
      "call *%[procedure]\n\t"
      "movl %%esi, %%esp\n\t"
      :
      : [top] "r"(top), [window] "m"(edgeWindow), [procedure] "m"(edgeProcedure)
      : "eax", "ecx", "edx", "esi", "memory", "cc");
#endif
}

constexpr uintptr_t kGranularity = 64 * 1024;

// Every free region of the address space, reserved for good.
void ReserveFreeAddressSpace() {
  MEMORY_BASIC_INFORMATION region{};
  uintptr_t at = kGranularity;
  while (VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region) == sizeof region) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(region.BaseAddress);
    const uintptr_t end = base + region.RegionSize;
    if (end <= at) break;
    if (region.State == MEM_FREE) {
      const uintptr_t first = (base + kGranularity - 1) & ~(kGranularity - 1);
      if (first < end)
        VirtualAlloc(reinterpret_cast<void*>(first), end - first, MEM_RESERVE, PAGE_NOACCESS);
    }
    at = end;
  }
}

// Takes every free run of at least `cushion` bytes from the C run-time's
// heap, the one the program's own blocks come from; the scraps left serve
// small needs only. The system's own heap is left alone, so the report's
// box can still be built.
void TakeHeapRuns(SIZE_T cushion) {
  const auto heap = reinterpret_cast<HANDLE>(_get_heap_handle());
  for (SIZE_T size = 256 * 1024 * 1024; size >= cushion && size > 0;) {
    if (HeapAlloc(heap, 0, size) == nullptr) size /= 2;
  }
}

// The counted calls. Each logs itself in the shared memory, ends the
// process there when armed before it, makes the real call through the
// import slot it replaced, and ends the process when armed after it.
window_probe::WriteKill* writeKill = nullptr;  // mapped for the rest of the process
void* realCalls[std::size(window_probe::kWriteKillCalls)];

enum Call {
  kWriteFile,
  kSetEndOfFile,
  kFlushFileBuffers,
  kSetFileValidData,
  kCopyFileW,
  kCopyFileExW,
  kMoveFileW,
  kMoveFileExW,
  kReplaceFileW,
  kDeleteFileW,
  kCreateDirectoryW,
  kRemoveDirectoryW,
  kCreateFileW,
  kSetFileInformationByHandle,
};

template <class Function>
Function Real(Call call) {
  return reinterpret_cast<Function>(realCalls[call]);
}

void EndProcess() {
  TerminateProcess(GetCurrentProcess(), window_probe::kKilledExitCode);
}

bool IsDiskFile(HANDLE file) {
  return GetFileType(file) == FILE_TYPE_DISK;
}

LONGLONG PositionOf(HANDLE file, const OVERLAPPED* overlapped) {
  if (overlapped != nullptr) {
    return (static_cast<LONGLONG>(overlapped->OffsetHigh) << 32) | overlapped->Offset;
  }
  LARGE_INTEGER none{};
  LARGE_INTEGER position{};
  return SetFilePointerEx(file, none, &position, FILE_CURRENT) ? position.QuadPart : -1;
}

// Counts and logs a call, naming its file by the handle or by the names
// given; returns its number. Ends the process when armed before it.
LONG Tick(Call call, HANDLE file, const wchar_t* name, const wchar_t* other, LONGLONG position,
          DWORD size) {
  const DWORD error = GetLastError();
  const LONG number = InterlockedIncrement(&writeKill->count);
  if (number <= window_probe::kWriteKillLogged) {
    window_probe::WriteCall& logged = writeKill->calls[number - 1];
    logged.call = call;
    logged.size = size;
    logged.position = position;
    const size_t room = std::size(logged.target);
    logged.target[0] = L'\0';
    if (file != nullptr) {
      const DWORD n = GetFinalPathNameByHandleW(file, logged.target, room, 0);
      if (n == 0 || n >= room) logged.target[0] = L'\0';
    } else if (other != nullptr) {
      swprintf(logged.target, room, L"%ls|%ls", name != nullptr ? name : L"", other);
    } else if (name != nullptr) {
      swprintf(logged.target, room, L"%ls", name);
    }
  }
  if (number == writeKill->endAt && writeKill->after == 0) EndProcess();
  SetLastError(error);
  return number;
}

LONG TickFile(Call call, HANDLE file, LONGLONG position = -1, DWORD size = 0) {
  return IsDiskFile(file) ? Tick(call, file, nullptr, nullptr, position, size) : 0;
}

LONG TickNames(Call call, const wchar_t* name, const wchar_t* other = nullptr) {
  return Tick(call, nullptr, name, other, -1, 0);
}

template <class Result>
Result Done(LONG number, Result result) {
  if (number != 0 && number == writeKill->endAt && writeKill->after != 0) EndProcess();
  return result;
}

BOOL WINAPI CountedWriteFile(HANDLE file, LPCVOID bytes, DWORD n, LPDWORD written,
                             LPOVERLAPPED overlapped) {
  const LONG number = TickFile(kWriteFile, file, PositionOf(file, overlapped), n);
  return Done(number, Real<decltype(&WriteFile)>(kWriteFile)(file, bytes, n, written, overlapped));
}

BOOL WINAPI CountedSetEndOfFile(HANDLE file) {
  const LONG number = TickFile(kSetEndOfFile, file, PositionOf(file, nullptr));
  return Done(number, Real<decltype(&SetEndOfFile)>(kSetEndOfFile)(file));
}

BOOL WINAPI CountedFlushFileBuffers(HANDLE file) {
  const LONG number = TickFile(kFlushFileBuffers, file);
  return Done(number, Real<decltype(&FlushFileBuffers)>(kFlushFileBuffers)(file));
}

BOOL WINAPI CountedSetFileValidData(HANDLE file, LONGLONG length) {
  const LONG number = TickFile(kSetFileValidData, file, length);
  return Done(number, Real<decltype(&SetFileValidData)>(kSetFileValidData)(file, length));
}

BOOL WINAPI CountedCopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  const LONG number = TickNames(kCopyFileW, from, to);
  return Done(number, Real<decltype(&CopyFileW)>(kCopyFileW)(from, to, failIfExists));
}

BOOL WINAPI CountedCopyFileExW(LPCWSTR from, LPCWSTR to, LPPROGRESS_ROUTINE progress, LPVOID data,
                               LPBOOL cancel, DWORD flags) {
  const LONG number = TickNames(kCopyFileExW, from, to);
  return Done(number,
              Real<decltype(&CopyFileExW)>(kCopyFileExW)(from, to, progress, data, cancel, flags));
}

BOOL WINAPI CountedMoveFileW(LPCWSTR from, LPCWSTR to) {
  const LONG number = TickNames(kMoveFileW, from, to);
  return Done(number, Real<decltype(&MoveFileW)>(kMoveFileW)(from, to));
}

BOOL WINAPI CountedMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  const LONG number = TickNames(kMoveFileExW, from, to);
  return Done(number, Real<decltype(&MoveFileExW)>(kMoveFileExW)(from, to, flags));
}

BOOL WINAPI CountedReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags,
                                LPVOID exclude, LPVOID reserved) {
  const LONG number = TickNames(kReplaceFileW, replaced, replacement);
  return Done(number, Real<decltype(&ReplaceFileW)>(kReplaceFileW)(replaced, replacement, backup,
                                                                   flags, exclude, reserved));
}

BOOL WINAPI CountedDeleteFileW(LPCWSTR name) {
  const LONG number = TickNames(kDeleteFileW, name);
  return Done(number, Real<decltype(&DeleteFileW)>(kDeleteFileW)(name));
}

BOOL WINAPI CountedCreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES security) {
  const LONG number = TickNames(kCreateDirectoryW, name);
  return Done(number, Real<decltype(&CreateDirectoryW)>(kCreateDirectoryW)(name, security));
}

BOOL WINAPI CountedRemoveDirectoryW(LPCWSTR name) {
  const LONG number = TickNames(kRemoveDirectoryW, name);
  return Done(number, Real<decltype(&RemoveDirectoryW)>(kRemoveDirectoryW)(name));
}

HANDLE WINAPI CountedCreateFileW(LPCWSTR name, DWORD access, DWORD sharing,
                                 LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                 HANDLE model) {
  const LONG number = disposition != OPEN_EXISTING ? TickNames(kCreateFileW, name) : 0;
  return Done(number, Real<decltype(&CreateFileW)>(kCreateFileW)(name, access, sharing, security,
                                                                 disposition, flags, model));
}

BOOL WINAPI CountedSetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind,
                                              LPVOID information, DWORD size) {
  const LONG number = TickFile(kSetFileInformationByHandle, file);
  return Done(number, Real<decltype(&SetFileInformationByHandle)>(kSetFileInformationByHandle)(
                          file, kind, information, size));
}

void* const kCounted[] = {
    reinterpret_cast<void*>(&CountedWriteFile),
    reinterpret_cast<void*>(&CountedSetEndOfFile),
    reinterpret_cast<void*>(&CountedFlushFileBuffers),
    reinterpret_cast<void*>(&CountedSetFileValidData),
    reinterpret_cast<void*>(&CountedCopyFileW),
    reinterpret_cast<void*>(&CountedCopyFileExW),
    reinterpret_cast<void*>(&CountedMoveFileW),
    reinterpret_cast<void*>(&CountedMoveFileExW),
    reinterpret_cast<void*>(&CountedReplaceFileW),
    reinterpret_cast<void*>(&CountedDeleteFileW),
    reinterpret_cast<void*>(&CountedCreateDirectoryW),
    reinterpret_cast<void*>(&CountedRemoveDirectoryW),
    reinterpret_cast<void*>(&CountedCreateFileW),
    reinterpret_cast<void*>(&CountedSetFileInformationByHandle),
};
static_assert(std::size(kCounted) == std::size(window_probe::kWriteKillCalls));

// Puts the counted calls into the main module's import slots of kernel32;
// the slots replaced, or -1 when there was none to replace.
LONG ReplaceImports() {
  auto* const base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return -1;
  LONG replaced = 0;
  for (auto* library =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       library->Name != 0; ++library) {
    if (_stricmp(reinterpret_cast<const char*>(base + library->Name), "kernel32.dll") != 0)
      continue;
    const DWORD namesAt =
        library->OriginalFirstThunk != 0 ? library->OriginalFirstThunk : library->FirstThunk;
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + namesAt);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const char* name = reinterpret_cast<const char*>(
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name);
      for (size_t call = 0; call < std::size(kCounted); ++call) {
        if (std::strcmp(name, window_probe::kWriteKillCalls[call]) != 0) continue;
        DWORD protection;
        if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                            &protection)) {
          break;
        }
        realCalls[call] = reinterpret_cast<void*>(slots->u1.Function);
        slots->u1.Function = reinterpret_cast<DWORD_PTR>(kCounted[call]);
        VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
        ++replaced;
      }
    }
  }
  return replaced == 0 ? -1 : replaced;
}

LONG replacedSlots = 0;  // once the imports are replaced

// Counts into the driver's shared memory from now on, replacing the imports
// the first time; this library then stays loaded, as the import slots point
// into it. A driver that asks again with memory of its own is counted into
// that instead.
void StartCounting() {
  wchar_t name[96];
  NameFor(name, 96, window_probe::kWriteKillPrefix, GetCurrentProcessId());
  HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name);
  if (mapping == nullptr) return;
  auto* view = static_cast<window_probe::WriteKill*>(
      MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(window_probe::WriteKill)));
  CloseHandle(mapping);
  if (view == nullptr) return;
  if (replacedSlots == 0) {
    HMODULE self;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCWSTR>(&StartCounting), &self)) {
      view->replaced = -1;
      UnmapViewOfFile(view);
      return;
    }
    // The counted calls read writeKill: it is set before any slot points to them.
    writeKill = view;
    replacedSlots = ReplaceImports();
  } else if (view != writeKill) {
    window_probe::WriteKill* const old = writeKill;
    writeKill = view;
    UnmapViewOfFile(old);
  }
  writeKill->replaced = replacedSlots;
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    WriteKillHook(int code, WPARAM removal, LPARAM message) {
  const UINT start = RegisterWindowMessageW(window_probe::kWriteKillMessage);
  const auto* msg = reinterpret_cast<const MSG*>(message);
  if (code == HC_ACTION && removal == PM_REMOVE && msg->message == start) StartCounting();
  return CallNextHookEx(nullptr, code, removal, message);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK
    WindowProbeHook(int code, WPARAM removal, LPARAM message) {
  const UINT request = RegisterWindowMessageW(window_probe::kRequestMessage);
  const auto* msg = reinterpret_cast<const MSG*>(message);
  if (code == HC_ACTION && removal == PM_REMOVE && msg->message == request)
    Answer(msg->hwnd, static_cast<DWORD>(msg->wParam));
  return CallNextHookEx(nullptr, code, removal, message);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK
    SpoilWindowHook(int code, WPARAM removal, LPARAM message) {
  const UINT spoil = RegisterWindowMessageW(window_probe::kSpoilMessage);
  const auto* msg = reinterpret_cast<const MSG*>(message);
  if (code == HC_ACTION && removal == PM_REMOVE && msg->message == spoil)
    SetWindowLongPtrW(msg->hwnd, GWLP_USERDATA, window_probe::kSpoiltObject);
  return CallNextHookEx(nullptr, code, removal, message);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK
    RefuseWindowHook(int code, WPARAM window, LPARAM details) {
  if (code == HCBT_CREATEWND && IsRefused(*reinterpret_cast<CBT_CREATEWNDW*>(details)->lpcs))
    return 1;
  return CallNextHookEx(nullptr, code, window, details);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK
    OverflowStackHook(int code, WPARAM removal, LPARAM message) {
  const UINT overflow = RegisterWindowMessageW(window_probe::kOverflowMessage);
  const auto* msg = reinterpret_cast<const MSG*>(message);
  if (code == HC_ACTION && removal == PM_REMOVE && msg->message == overflow) {
    CallOnStackEdge(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(msg->hwnd, GWLP_WNDPROC)),
                    msg->hwnd);
  }
  return CallNextHookEx(nullptr, code, removal, message);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK
    ExhaustMemoryHook(int code, WPARAM removal, LPARAM message) {
  const UINT exhaust = RegisterWindowMessageW(window_probe::kExhaustMessage);
  const auto* msg = reinterpret_cast<const MSG*>(message);
  if (code == HC_ACTION && removal == PM_REMOVE && msg->message == exhaust) {
    ReserveFreeAddressSpace();
    TakeHeapRuns(static_cast<SIZE_T>(msg->wParam));
  }
  return CallNextHookEx(nullptr, code, removal, message);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK
    DropFilesHook(int code, WPARAM removal, LPARAM message) {
  const UINT request = RegisterWindowMessageW(window_probe::kDropMessage);
  const auto* msg = reinterpret_cast<const MSG*>(message);
  if (code == HC_ACTION && removal == PM_REMOVE && msg->message == request) {
    wchar_t name[96];
    NameFor(name, 96, window_probe::kDropPrefix, GetCurrentThreadId());
    if (HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name)) {
      if (auto* drop = static_cast<window_probe::Drop*>(
              MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(window_probe::Drop)))) {
        size_t length = 0;
        while (drop->files[length] != L'\0') length += wcslen(drop->files + length) + 1;
        const size_t bytes = (length + 1) * sizeof(wchar_t);
        // The receiver releases it with DragFinish, as it does the shell's.
        if (HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + bytes)) {
          auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
          files->pFiles = sizeof(DROPFILES);
          files->fWide = TRUE;
          memcpy(files + 1, drop->files, bytes);
          GlobalUnlock(memory);
          PostMessageW(msg->hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
        }
        drop->posted = 1;
        UnmapViewOfFile(drop);
      }
      CloseHandle(mapping);
    }
  }
  return CallNextHookEx(nullptr, code, removal, message);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK
    DpiChangeHook(int code, WPARAM removal, LPARAM message) {
  const UINT request = RegisterWindowMessageW(window_probe::kDpiChangeMessage);
  const auto* msg = reinterpret_cast<const MSG*>(message);
  if (code == HC_ACTION && removal == PM_REMOVE && msg->message == request) {
    const int dpi = static_cast<int>(msg->wParam);
    RECT place{};
    GetWindowRect(msg->hwnd, &place);
    place.right = place.left + MulDiv(place.right - place.left, dpi, 96);
    place.bottom = place.top + MulDiv(place.bottom - place.top, dpi, 96);
    constexpr UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED
    SendMessageW(msg->hwnd, kDpiChanged, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&place));
  }
  return CallNextHookEx(nullptr, code, removal, message);
}
