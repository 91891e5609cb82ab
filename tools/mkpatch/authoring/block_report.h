// A check block told line by line, for info and for what build and make
// report: version 1 field by field, version 2 section by section in the
// order they stand, each further pair with its own sections.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkpatch {

// bytes: a valid block, from its magic to its CRC-32. The lines carry no
// indentation of their own but for a pair's sections (two spaces).
std::vector<std::string> BlockReport(const std::vector<uint8_t>& bytes);

// The block's length as its head states it, and its version.
uint32_t BlockLength(const uint8_t* bytes);
uint16_t BlockVersion(const uint8_t* bytes);

}  // namespace mkpatch
