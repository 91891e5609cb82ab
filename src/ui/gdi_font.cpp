#include "ui/gdi_font.h"

GdiFont ControlFont() {
  // A positive height asks for the cell height, internal leading included.
  return GdiFont(CreateFontW(11, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif"));
}
