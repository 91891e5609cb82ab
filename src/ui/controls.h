// Child controls of the system's own classes. The parent window destroys
// them; each object keeps the font it gave its control.
#pragma once

#include <string_view>

#include "base/text.h"
#include "host/win32.h"
#include "ui/gdi_font.h"

// The text of any window (a caption, a control's contents), in UTF-8.
Text WindowText(HWND hwnd);

struct ControlRect {
  int left, top, width, height;
};

// Moves a child window to this place in its parent, keeping its z-order.
void PlaceChild(HWND window, const ControlRect& rect);

class Control {
 public:
  Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Every control also clips its siblings and children.
  void Create(HWND parent, const wchar_t* className, std::string_view text, DWORD style,
              DWORD exStyle, const ControlRect& rect, int id);
  // Gives the control a font of its own (ControlFont) for this DPI, in
  // place of the one it had.
  void UseOwnFont(int dpi);

  HWND Handle() const { return hwnd_; }
  void SetText(std::string_view text);
  Text ShownText() const;
  void SetEnabled(bool enabled);

 protected:
  HWND hwnd_ = nullptr;

 private:
  GdiFont font_;
};

// The multi-line text box.
class Memo : public Control {
 public:
  void Clear();
  // Adds the text at the end, right after what is there.
  void AppendText(std::string_view text);
};

class CheckBox : public Control {
 public:
  bool IsChecked() const;
};
