// What only a window's own process can read (its font, its window menu),
// read there by the window probe library.
#pragma once

#include <optional>
#include <string>

#include "host/win32.h"

namespace e2e {

struct FontInfo {
  std::string face;  // UTF-8
  LOGFONTW log{};
};

// Where the window probe library lies (UTF-8); needed before the others.
void UseWindowProbe(const std::string& libraryPath);
// The window's font; nullopt when it draws with the system font.
std::optional<FontInfo> FontOf(HWND window);
// GetMenuState of the Size command in the window's window menu; nullopt
// when it has none.
std::optional<UINT> SizeCommandState(HWND window);

}  // namespace e2e
