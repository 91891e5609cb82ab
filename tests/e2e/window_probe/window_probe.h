// What the window probe library and the driver share. Some things about a
// window can only be read inside the process that owns it: a font handle
// means nothing elsewhere (and Wine 8 does not even pass WM_GETFONT answers
// across processes), and Wine gives no other process a window's menu. The
// driver hooks the window's thread with this library, which reads them
// there and hands them back. The library can also make the system refuse
// to create a window, as it does when it runs short of memory or handles,
// overflow the stack of a window's thread, take a process's free memory,
// end a process at its k-th call that changes a file, drop files on a window
// and tell a window that its screen's scale changed.
#pragma once

#include "host/win32.h"

namespace window_probe {

// Posted to the window; wParam is the asking process's id.
inline constexpr const wchar_t* kRequestMessage = L"tesselk-e2e-window-probe";
// The answer's shared memory and the event set once it is written, each
// followed by the asking process's id in decimal.
inline constexpr const wchar_t* kAnswerPrefix = L"Local\\tesselk-e2e-probe-answer-";
inline constexpr const wchar_t* kDonePrefix = L"Local\\tesselk-e2e-probe-done-";
inline constexpr const char* kHookName = "WindowProbeHook";

// The computer-based-training hook that refuses a window, and its shared
// memory, followed by the hooked thread's id in decimal.
inline constexpr const char* kRefuseHookName = "RefuseWindowHook";
inline constexpr const wchar_t* kRefusalPrefix = L"Local\\tesselk-e2e-refusal-";

// The message-retrieval hook that spoils a window's bound object: when it
// sees this message (registered) for a window, the window's object pointer
// is replaced by kSpoiltObject, where no memory is, so that the program's
// own window procedure faults on reading it.
inline constexpr const wchar_t* kSpoilMessage = L"tesselk-e2e-spoil-window";
inline constexpr const char* kSpoilHookName = "SpoilWindowHook";
inline constexpr LONG_PTR kSpoiltObject = 0x10;

// The message-retrieval hook that, on this message (registered), takes the
// stack of the window's thread down to its last guard page and calls the
// window's procedure there, whose first push overflows the stack. (Wine
// ignores a fault that leaves a hook, so an overflow in this library itself
// would go unseen.)
inline constexpr const wchar_t* kOverflowMessage = L"tesselk-e2e-overflow-stack";
inline constexpr const char* kOverflowHookName = "OverflowStackHook";

// The message-retrieval hook that, on this message (registered), reserves
// all free address space of the window's process and then takes every free
// run of at least wParam bytes (0: all) from the C run-time's heap.
inline constexpr const wchar_t* kExhaustMessage = L"tesselk-e2e-exhaust-memory";
inline constexpr const char* kExhaustHookName = "ExhaustMemoryHook";

// The message-retrieval hook that, on this message (registered), replaces
// the main module's imports of kernel32's calls that change files (those in
// kWriteKillCalls that it imports) with counting ones, which log each call
// in the shared memory kWriteKillPrefix + the process's own id (made by the
// driver before) and end the process with kKilledExitCode at the armed call.
// The library then stays loaded for the rest of the process.
inline constexpr const wchar_t* kWriteKillMessage = L"tesselk-e2e-write-kill";
inline constexpr const char* kWriteKillHookName = "WriteKillHook";
inline constexpr const wchar_t* kWriteKillPrefix = L"Local\\tesselk-e2e-write-kill-";
inline constexpr UINT kKilledExitCode = 0x6B1;
// The calls counted. WriteFile, SetEndOfFile and FlushFileBuffers count on
// disk files only, CreateFileW with any disposition but OPEN_EXISTING.
inline constexpr const char* kWriteKillCalls[] = {
    "WriteFile",        "SetEndOfFile",
    "FlushFileBuffers", "SetFileValidData",
    "CopyFileW",        "CopyFileExW",
    "MoveFileW",        "MoveFileExW",
    "ReplaceFileW",     "DeleteFileW",
    "CreateDirectoryW", "RemoveDirectoryW",
    "CreateFileW",      "SetFileInformationByHandle",
};
inline constexpr LONG kWriteKillLogged = 512;

struct WriteCall {
  LONG call;            // index in kWriteKillCalls
  DWORD size;           // bytes of a WriteFile
  LONGLONG position;    // where a WriteFile went, the length SetEndOfFile gave; -1 otherwise
  wchar_t target[260];  // the file's path, from the handle or as named; "a|b" for two names
};

struct WriteKill {
  LONG replaced;  // import slots replaced, once the hook has run; -1 when none was found
  LONG endAt;     // the call to end at, counted from 1; 0: count only
  LONG after;     // nonzero: end right after that call has been made
  LONG count;     // calls so far
  WriteCall calls[kWriteKillLogged];
};

// The message-retrieval hook that drops files on a window as the shell does,
// from inside the window's process: on this message (registered) it builds
// the drop's memory for the names in the shared memory (Drop, named with the
// prefix and the hooked thread's id in decimal) and posts WM_DROPFILES.
inline constexpr const wchar_t* kDropMessage = L"tesselk-e2e-drop-files";
inline constexpr const char* kDropHookName = "DropFilesHook";
inline constexpr const wchar_t* kDropPrefix = L"Local\\tesselk-e2e-drop-";

// The message-retrieval hook that, on this message (registered) with wParam
// a DPI, sends the window WM_DPICHANGED for that DPI with the window's
// rectangle scaled from 96 DPI about its top-left corner, as Windows does
// when the window is dragged to a screen of another scale.
inline constexpr const wchar_t* kDpiChangeMessage = L"tesselk-e2e-dpi-change";
inline constexpr const char* kDpiChangeHookName = "DpiChangeHook";

struct Drop {
  wchar_t files[2048];  // each name ends with a NUL, the list with one more
  LONG posted;          // set once WM_DROPFILES is posted
};

struct Refusal {
  wchar_t caption[64];  // the window created with this caption is refused
  LONG refused;         // set once it has been
};

struct Answer {
  LONG hasFont;  // 0 when the window draws with the system font
  LOGFONTW log;
  LONG hasMenu;           // 0 when the window has no window menu
  UINT sizeCommandState;  // GetMenuState of its Size command
};

}  // namespace window_probe
