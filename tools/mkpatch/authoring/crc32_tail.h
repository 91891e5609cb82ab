// The CRC-32 of a file without its first bytes, from the CRC-32 of the whole
// file and that of those first bytes, so that a file read once gives both.
#pragma once

#include <cstdint>

namespace mkpatch {

// A CRC-32 of joined bytes A B is A's moved on by B's length, added to B's
// (in GF(2)); solved here for B's. whole and head are finished CRC-32s.
uint32_t Crc32OfTail(uint32_t whole, uint32_t head, uint64_t tailLength);

}  // namespace mkpatch
