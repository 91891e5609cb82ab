// Numbers and joined parts as text: the same on every platform.
#include "base/text.h"

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

Text::Text(std::string_view text) {
  assign(text);
}

Text::Text(const Text& other) : ListStorage() {
  *this = other;
}

Text& Text::operator=(const Text& other) {
  if (this == &other) return *this;
  if (other.capacity_ == 0) {
    // A literal's copy is the literal again.
    HoldLiteral(other.data_, other.size_);
    return *this;
  }
  assign(other);
  return *this;
}

void Text::assign(std::string_view text) {
  if (text.empty()) {
    clear();
    return;
  }
  Assign(text.data(), text.size(), 1, 1);
  Terminate();
}

void Text::append(std::string_view text) {
  if (text.empty()) return;
  Append(text.data(), text.size(), 1, 1);
  Terminate();
}

void Text::push_back(char c) {
  Append(&c, 1, 1, 1);
  Terminate();
}

void Text::resize(size_t length) {
  // A literal cut short is a copy: the NUL after it is its own.
  if (capacity_ == 0 && data_ != nullptr) Reserve(size_, 1, 1);
  const char nul = 0;
  Resize(length, 1, &nul, 1);
  Terminate();
}

void Text::reserve(size_t length) {
  // Never less than it holds: a literal grows into a copy of all of it.
  Reserve(length > size_ ? length : size_, 1, 1);
  Terminate();
}

void Text::clear() {
  if (capacity_ == 0) data_ = nullptr;
  size_ = 0;
  Terminate();
}

Text DecimalText(int32_t value) {
  // The magnitude as unsigned, so that the most negative value needs no negation.
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) magnitude = 0u - magnitude;
  char digits[11];
  char* first = digits + sizeof digits;
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--first = '-';
  return Text(first, static_cast<size_t>(digits + sizeof digits - first));
}

Text UnsignedDecimalText(uint64_t value) {
  // The digits from the last, each the remainder of dividing the number's
  // four 16-bit parts by ten in 32-bit arithmetic: a 64-bit division would
  // link the run-time's division routines into the program for this one number.
  uint16_t parts[4] = {static_cast<uint16_t>(value >> 48), static_cast<uint16_t>(value >> 32),
                       static_cast<uint16_t>(value >> 16), static_cast<uint16_t>(value)};
  char digits[20];
  char* first = digits + sizeof digits;
  bool more;
  do {
    uint32_t remainder = 0;
    more = false;
    for (uint16_t& part : parts) {
      const uint32_t current = (remainder << 16) | part;
      part = static_cast<uint16_t>(current / 10);
      remainder = current % 10;
      more = more || part != 0;
    }
    *--first = static_cast<char>('0' + remainder);
  } while (more);
  return Text(first, static_cast<size_t>(digits + sizeof digits - first));
}

Text Joined(std::initializer_list<std::string_view> parts) {
  size_t length = 0;
  for (const std::string_view part : parts) length += part.size();
  Text text;
  text.reserve(length);
  for (const std::string_view part : parts) text.append(part);
  return text;
}

Text Joined(std::string_view first, std::string_view second) {
  return Joined(first, second, {});
}

Text Joined(std::string_view first, std::string_view second, std::string_view third) {
  Text text;
  text.reserve(first.size() + second.size() + third.size());
  text.append(first);
  text.append(second);
  text.append(third);
  return text;
}

namespace {

// At least width digits, more where the value needs them.
Text HexDigits(uint32_t value, size_t width, const char* digits) {
  char text[8];
  size_t count = 8;
  while (count > width && (value >> (4 * (count - 1))) == 0) --count;
  for (size_t i = 0; i < count; ++i) text[count - 1 - i] = digits[(value >> (4 * i)) & 0xF];
  return Text(text, count);
}

}  // namespace

Text HexText(uint32_t value) {
  return HexDigits(value, 1, kDigits);
}

Text HexText8(uint32_t value) {
  return HexDigits(value, 8, kDigits);
}

Text LowerHexText(uint32_t value) {
  return HexDigits(value, 1, "0123456789abcdef");
}
