// Owner of one GDI font.
#pragma once

#include <utility>

#include "host/win32.h"

class GdiFont {
 public:
  GdiFont() = default;
  explicit GdiFont(HFONT font) : font_(font) {}
  ~GdiFont() { Reset(); }
  GdiFont(GdiFont&& other) noexcept : font_(std::exchange(other.font_, nullptr)) {}
  GdiFont& operator=(GdiFont&& other) noexcept {
    if (this != &other) {
      Reset();
      font_ = std::exchange(other.font_, nullptr);
    }
    return *this;
  }
  GdiFont(const GdiFont&) = delete;
  GdiFont& operator=(const GdiFont&) = delete;

  HFONT get() const { return font_; }

 private:
  void Reset() {
    if (font_ != nullptr) DeleteObject(font_);
    font_ = nullptr;
  }
  HFONT font_ = nullptr;
};

// "MS Sans Serif" with a character cell 11 pixels high, in the default
// character set; every other attribute is the system's default.
GdiFont ControlFont();
