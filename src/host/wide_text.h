// UTF-8 inside the program, UTF-16 at the call of a wide Windows function.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/list.h"
#include "base/text.h"

// UTF-16 text for a wide call: a NUL always follows what it holds.
class WideText : private ListStorage {
 public:
  using ListStorage::empty;
  using ListStorage::size;

  WideText() = default;
  explicit WideText(std::wstring_view text);
  WideText(WideText&& other) noexcept = default;
  WideText& operator=(WideText&& other) noexcept {
    MoveFrom(other);
    return *this;
  }

  const wchar_t* c_str() const { return data_ != nullptr ? data() : L""; }
  const wchar_t* data() const { return reinterpret_cast<const wchar_t*>(data_); }
  wchar_t* data() { return reinterpret_cast<wchar_t*>(data_); }
  std::wstring_view view() const { return {data(), size_}; }
  // For the tools and tests, which keep the standard string.
  operator std::wstring() const { return std::wstring(view()); }
  operator std::wstring_view() const { return view(); }
  friend bool operator==(const WideText& a, std::wstring_view b) { return a.view() == b; }
  // Units added are NUL.
  void resize(size_t length);
};

inline std::wstring operator+(const wchar_t* a, const WideText& b) {
  return std::wstring(a).append(b.view());
}
inline std::wstring operator+(const WideText& a, const wchar_t* b) {
  return std::wstring(a.view()).append(b);
}

WideText WideFromUtf8(std::string_view text);
Text Utf8FromWide(std::wstring_view text);
