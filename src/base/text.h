// The texts the program builds from numbers and parts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

std::string DecimalText(int32_t value);
// Decimal digits without leading zeros of a size or count of 64 bits.
std::string UnsignedDecimalText(uint64_t value);
// The parts one after another, built in one allocation.
std::string Joined(std::initializer_list<std::string_view> parts);

// Upper-case hexadecimal digits without leading zeros or prefix: "0", "F",
// "10", "14E".
std::string HexText(uint32_t value);
// Exactly eight upper-case hexadecimal digits, leading zeros kept: "0000ABCD".
std::string HexText8(uint32_t value);
