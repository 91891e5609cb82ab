// The window's scale: its layout is given in pixels at 96 dots per inch and
// drawn at the screen's.
#pragma once

#include "host/win32.h"

inline constexpr int kLayoutDpi = 96;

// A length of the 96-DPI layout at this DPI, rounded to the nearest pixel,
// halves up, as MulDiv rounds.
constexpr int Scaled(int length, int dpi) {
  return (length * dpi + kLayoutDpi / 2) / kLayoutDpi;
}

// The DPI of the monitor the window is on, where Windows tells it (10, 1607
// and later); the screen's (the system's) elsewhere.
int WindowDpi(HWND window);
