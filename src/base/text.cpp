// Numbers and joined parts as text: the same on every platform.
#include "base/text.h"

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

std::string DecimalText(int32_t value) {
  // The magnitude as unsigned, so that the most negative value needs no negation.
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) magnitude = 0u - magnitude;
  char digits[11];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::string text;
  text.reserve(count + 1);
  if (value < 0) text.push_back('-');
  while (count > 0) text.push_back(digits[--count]);
  return text;
}

std::string UnsignedDecimalText(uint64_t value) {
  // By subtraction from a table: a 64-bit division would link the run-time's
  // division routines into the program for this one number.
  static constexpr uint64_t kPowersOfTen[] = {
      10000000000000000000u,
      1000000000000000000u,
      100000000000000000u,
      10000000000000000u,
      1000000000000000u,
      100000000000000u,
      10000000000000u,
      1000000000000u,
      100000000000u,
      10000000000u,
      1000000000u,
      100000000u,
      10000000u,
      1000000u,
      100000u,
      10000u,
      1000u,
      100u,
      10u,
      1u,
  };
  std::string text;
  for (const uint64_t power : kPowersOfTen) {
    char digit = '0';
    while (value >= power) {
      value -= power;
      ++digit;
    }
    if (digit != '0' || !text.empty() || power == 1) text.push_back(digit);
  }
  return text;
}

std::string Joined(std::initializer_list<std::string_view> parts) {
  size_t length = 0;
  for (const std::string_view part : parts) length += part.size();
  std::string text;
  text.reserve(length);
  for (const std::string_view part : parts) text.append(part);
  return text;
}

std::string HexText(uint32_t value) {
  size_t count = 1;
  while (count < 8 && (value >> (4 * count)) != 0) ++count;
  std::string text(count, '0');
  for (size_t i = 0; i < count; ++i) {
    text[count - 1 - i] = kDigits[(value >> (4 * i)) & 0xF];
  }
  return text;
}

std::string HexText8(uint32_t value) {
  std::string text(8, '0');
  for (size_t i = 0; i < 8; ++i) text[7 - i] = kDigits[(value >> (4 * i)) & 0xF];
  return text;
}
