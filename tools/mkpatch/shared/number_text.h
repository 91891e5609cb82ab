// Numbers as the tool's messages write them.
#pragma once

#include <cstdint>
#include <string>

namespace mkpatch {

// "0x1A2B"
std::string HexNumber(uint64_t value);
// "byte 6699 (0x1A2B)": a file position in a message.
std::string BytePosition(uint64_t position);
// "1 record", "2 records"
std::string Counted(uint64_t count, const char* singular, const char* plural);

}  // namespace mkpatch
