// Owner of one GDI font.
#pragma once

#include "host/unique_handle_win32.h"

using GdiFont = GdiObject<HFONT>;

// "MS Sans Serif" with a character cell 11 pixels high at 96 DPI, scaled to
// this DPI, in the default character set; every other attribute is the
// system's default.
GdiFont ControlFont(int dpi);
