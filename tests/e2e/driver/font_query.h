// The font a control of another process draws with, read inside that
// process by the font probe library.
#pragma once

#include <optional>
#include <string>

#include "host/win32.h"

namespace e2e {

struct FontInfo {
  std::string face;  // UTF-8
  LOGFONTW log{};
};

// Where the font probe library lies (UTF-8); needed before FontOf.
void UseFontProbe(const std::string& libraryPath);
// The control's font; nullopt when it draws with the system font. Throws
// when the probe cannot be loaded or gets no answer in time.
std::optional<FontInfo> FontOf(HWND control);

}  // namespace e2e
