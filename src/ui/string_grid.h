// The hidden grid of texts behind the record table: a child window that is
// never shown, holding the table's cells.
#pragma once

#include "patch/record_table.h"
#include "ui/window.h"

class StringGrid : public Window {
 public:
  // Created hidden, and never shown.
  void Create(HWND parent, int left, int top, int width, int height, int id);
  RecordTable& Table() { return table_; }

 private:
  RecordTable table_;
};
