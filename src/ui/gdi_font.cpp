#include "ui/gdi_font.h"

#include "ui/screen_scale.h"

GdiFont ControlFont(int dpi) {
  // A positive height asks for the cell height, internal leading included.
  return GdiFont(CreateFontW(Scaled(11, dpi), 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif"));
}
