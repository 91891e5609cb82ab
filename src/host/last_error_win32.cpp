#include "host/last_error_win32.h"

__attribute__((noinline)) DWORD LastError() {
  return GetLastError();
}

__attribute__((noinline)) bool LastErrorIsNameTaken() {
  const DWORD error = LastError();
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}
