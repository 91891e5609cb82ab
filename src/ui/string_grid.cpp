/*
 * Gives the record table's holder a child window under its parent.
 */
#include "ui/string_grid.h"

void StringGrid::Create(HWND parent, int left, int top, int width, int height, int id) {
  static constexpr ClassSettings kClass{L"TesselkStringGrid", nullptr, nullptr};
  // It starts hidden because WS_VISIBLE is left out.
  CreateBound(kClass, 0, WS_CHILD | WS_TABSTOP | WS_VSCROLL | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, {},
              {left, top, width, height}, parent, id);
}
