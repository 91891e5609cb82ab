// Owners of the Windows handles that CloseHandle does not close: a search
// (FindClose) and a GDI object (DeleteObject). No module is ever freed: each
// one loaded stays for the process.
#pragma once

#include "host/file_handle.h"
#include "host/unique_handle.h"
#include "host/win32.h"

// Every kernel object (process, thread, pipe, mapping, event) closes as a
// file does.
using KernelHandle = FileHandle;

struct FindHandleTraits {
  using Handle = HANDLE;
  static Handle Empty() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Handle handle) { return handle != INVALID_HANDLE_VALUE; }
  static bool Close(Handle handle) noexcept { return FindClose(handle) != 0; }
};
using FindHandle = UniqueHandle<FindHandleTraits>;

template <typename Object>
struct GdiObjectTraits {
  using Handle = Object;
  static Handle Empty() { return nullptr; }
  static bool IsValid(Handle object) { return object != nullptr; }
  static bool Close(Handle object) noexcept { return DeleteObject(object) != 0; }
};
template <typename Object>
using GdiObject = UniqueHandle<GdiObjectTraits<Object>>;
