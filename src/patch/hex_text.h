#pragma once

#include <cstdint>
#include <string>

// Upper-case hexadecimal digits without leading zeros or prefix: "0", "F",
// "10", "14E".
std::string HexText(uint32_t value);
// Exactly eight upper-case hexadecimal digits, leading zeros kept: "0000ABCD".
std::string HexText8(uint32_t value);
