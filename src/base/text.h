// The program's text, and the texts it builds from numbers and parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/list.h"

// UTF-8 text of our own: a NUL always follows what it holds, and every step
// that may allocate is out of line. An empty one holds no memory.
class Text : private ListStorage {
 public:
  using ListStorage::empty;
  using ListStorage::size;

  Text() = default;
  Text(std::string_view text);
  Text(const char* text) : Text(std::string_view(text)) {}
  Text(const char* text, size_t length) : Text(std::string_view(text, length)) {}
  // For the tools and tests, which keep the standard string.
  Text(const std::string& text) : Text(std::string_view(text)) {}
  Text(const Text& other);
  Text(Text&& other) noexcept = default;
  // The literal itself, not a copy: nothing is allocated (an error report
  // of "Out of memory" needs that). A change makes a copy first.
  template <size_t N>
  static Text Literal(const char (&literal)[N]) {
    Text text;
    text.HoldLiteral(literal, N - 1);
    return text;
  }
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept {
    MoveFrom(other);
    return *this;
  }
  Text& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  Text& operator=(const char* text) {
    assign(text);
    return *this;
  }
  Text& operator=(const std::string& text) {
    assign(text);
    return *this;
  }

  operator std::string() const { return std::string(data(), size_); }
  operator std::string_view() const { return {data(), size_}; }
  std::string_view view() const { return {data(), size_}; }

  const char* data() const { return reinterpret_cast<const char*>(data_); }
  // For writing into a text of our own making, never into a literal.
  char* data() { return reinterpret_cast<char*>(data_); }
  const char* c_str() const { return data_ != nullptr ? data() : ""; }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size_; }
  char operator[](size_t i) const { return data()[i]; }
  char& operator[](size_t i) { return data()[i]; }
  const char& back() const { return data()[size_ - 1]; }
  bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }
  bool ends_with(std::string_view suffix) const { return view().ends_with(suffix); }

  void assign(std::string_view text);
  void assign(const char* text, size_t length) { assign(std::string_view(text, length)); }
  void append(std::string_view text);
  void push_back(char c);
  Text& operator+=(std::string_view text) {
    append(text);
    return *this;
  }
  Text& operator+=(char c) {
    push_back(c);
    return *this;
  }
  // Characters added are NUL.
  void resize(size_t length);
  void reserve(size_t length);
  void clear();

  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const Text& a, const char* b) { return a.view() == b; }
  friend bool operator==(const Text& a, const std::string& b) { return a.view() == b; }

 private:
  void Terminate() {
    if (capacity_ != 0) data_[size_] = 0;
  }
};

// The tools and tests join standard strings with ours, and write ours to
// their streams.
inline std::string operator+(std::string a, const Text& b) {
  return a.append(b.view());
}
inline std::string operator+(const Text& a, std::string_view b) {
  return std::string(a.view()).append(b);
}
inline std::string operator+(const Text& a, const char* b) {
  return std::string(a.view()).append(b);
}
inline std::string operator+(const Text& a, const std::string& b) {
  return std::string(a.view()).append(b);
}
inline std::string operator+(const char* a, const Text& b) {
  return std::string(a).append(b.view());
}
inline std::string operator+(const Text& a, const Text& b) {
  return std::string(a.view()).append(b.view());
}
// Only a class can be a stream: without that test the constraint, asked
// whether an enum shifts by a Text (the 64-bit <intrin.h> shifts enums),
// would ask itself.
template <typename Stream>
requires std::is_class_v<Stream> && requires(Stream& stream, std::string_view text) {
  stream << text;
}
Stream& operator<<(Stream& stream, const Text& text) {
  stream << text.view();
  return stream;
}

Text DecimalText(int32_t value);
// Decimal digits without leading zeros of a size or count of 64 bits.
Text UnsignedDecimalText(uint64_t value);
// The parts one after another, built in one allocation.
Text Joined(std::initializer_list<std::string_view> parts);
// The same for two or three parts, as most joins are: passed as they are,
// not first copied into an array of views (a constant one kept in memory).
Text Joined(std::string_view first, std::string_view second);
Text Joined(std::string_view first, std::string_view second, std::string_view third);

// Upper-case hexadecimal digits without leading zeros or prefix: "0", "F",
// "10", "14E".
Text HexText(uint32_t value);
// Exactly eight upper-case hexadecimal digits, leading zeros kept: "0000ABCD".
Text HexText8(uint32_t value);
// Lower-case hexadecimal digits without leading zeros: "c000001d".
Text LowerHexText(uint32_t value);

// Where text number n starts in texts, which lie one after the other, each
// ended by its NUL: a table that holds these offsets rather than pointers
// holds nothing for the loader to relocate.
consteval uint8_t PackedTextAt(const char* texts, int n) {
  size_t at = 0;
  for (; n > 0; --n) {
    while (texts[at] != '\0') ++at;
    ++at;
  }
  return static_cast<uint8_t>(at);
}
