/*
 * Converts text between UTF-8 and UTF-16 by calling the Windows converter twice, first to learn
 * the length and then to fill a buffer of that size.
 */
#include "host/wide_text.h"

#include "host/win32.h"

WideText::WideText(std::wstring_view text) {
  Assign(text.data(), text.size(), sizeof(wchar_t), sizeof(wchar_t));
  data()[size_] = 0;
}

void WideText::resize(size_t length) {
  const wchar_t nul = 0;
  Resize(length, sizeof(wchar_t), &nul, sizeof(wchar_t));
  // Without a buffer there is nowhere to put the NUL; c_str() gives an empty literal then.
  if (data_ != nullptr) data()[size_] = 0;
}

WideText WideFromUtf8(std::string_view text) {
  WideText wide;
  // The converter reports a length of zero as an error, so empty text never reaches it.
  if (text.empty()) return wide;
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  wide.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

Text Utf8FromWide(std::wstring_view text) {
  Text utf8;
  if (text.empty()) return utf8;
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  utf8.resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}
