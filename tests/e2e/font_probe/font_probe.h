// What the font probe library and the driver share. A window's font handle
// means nothing in another process (and Wine 8 does not even pass WM_GETFONT
// answers across processes), so the driver hooks the control's thread with
// this library, which reads the font where it lives and hands it back.
#pragma once

#include "host/win32.h"

namespace font_probe {

// Posted to the control; wParam is the asking process's id.
inline constexpr const wchar_t* kRequestMessage = L"tesselk-e2e-font-probe";
// The answer's shared memory and the event set once it is written, each
// followed by the asking process's id in decimal.
inline constexpr const wchar_t* kAnswerPrefix = L"Local\\tesselk-e2e-font-answer-";
inline constexpr const wchar_t* kDonePrefix = L"Local\\tesselk-e2e-font-done-";
inline constexpr const char* kHookName = "FontProbeHook";

struct Answer {
  LONG hasFont;  // 0 when the control uses the system font
  LOGFONTW log;
};

}  // namespace font_probe
