#include "ui/screen_scale.h"

int WindowDpi(HWND window) {
  // Looked up, so that the program still starts where user32 lacks it.
  using DpiForWindow = UINT(WINAPI*)(HWND);
  const auto query = reinterpret_cast<DpiForWindow>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (query != nullptr) {
    if (const UINT dpi = query(window)) return static_cast<int>(dpi);
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kLayoutDpi;
}
