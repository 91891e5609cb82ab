// The window probe library: message hooks that run inside the program under
// test, one answering the driver's questions about a window, one refusing
// the creation of a window, one spoiling a window's object, and two that
// make the program's thread run out of stack or of memory.
#include "window_probe/window_probe.h"

#include <malloc.h>

#include <cwchar>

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
  asm("movl %%fs:0xE0C, %0" : "=r"(bottom));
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

}  // namespace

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
