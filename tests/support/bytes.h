// Bytes as the tests write and compare them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(std::string_view text);
// The same bytes as text, for the suites whose programs take strings.
std::string TextOf(const Bytes& bytes);
Bytes Join(std::initializer_list<Bytes> parts);

// Bytes given either way, for the calls that take both.
class ByteView {
 public:
  ByteView(const Bytes& bytes) : data_(bytes.data()), size_(bytes.size()) {}
  ByteView(std::string_view text)
      : data_(reinterpret_cast<const uint8_t*>(text.data())), size_(text.size()) {}
  ByteView(const std::string& text) : ByteView(std::string_view(text)) {}
  ByteView(const char* text) : ByteView(std::string_view(text)) {}

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};
