#pragma once

#include <cstdint>
#include <string>

// Upper-case hexadecimal digits without leading zeros or prefix: "0", "F",
// "10", "14E".
std::string HexText(uint32_t value);
