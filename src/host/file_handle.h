// The owner of an open file: a kernel HANDLE on Windows (the same owner holds
// process, thread and pipe handles), a file descriptor elsewhere.
#pragma once

#include <cstdint>

#include "host/unique_handle.h"

struct FileHandleTraits {
#ifdef _WIN32
  using Handle = void*;  // HANDLE, without <windows.h>
  static Handle Empty() {
    return nullptr;
  }
  // CreateFileW fails with INVALID_HANDLE_VALUE, the other calls with null.
  static bool IsValid(Handle handle) {
    return handle != nullptr && handle != reinterpret_cast<Handle>(intptr_t{-1});
  }
#else
  using Handle = int;
  static Handle Empty() {
    return -1;
  }
  static bool IsValid(Handle fd) {
    return fd >= 0;
  }
#endif
  // False when the platform reports an error; the handle is gone either way.
  static bool Close(Handle handle) noexcept;
};

using FileHandle = UniqueHandle<FileHandleTraits>;
