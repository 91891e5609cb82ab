// Where the fields of a Windows executable (PE) stand, for the readers of
// mkpatch: one list, so that every reader finds a field at the same place.
#pragma once

#include <cstdint>

namespace mkpatch {

inline constexpr uint32_t kPeHeaderOffsetField = 0x3C;  // in the DOS header
inline constexpr uint32_t kCoffHeaderSize = 20;         // after "PE\0\0"
inline constexpr uint16_t kOptionalMagicPe32 = 0x10B;
inline constexpr uint16_t kOptionalMagicPe32Plus = 0x20B;

// Fields of the optional header, from its start: the count of data
// directories, then the directories of 8 bytes each.
inline constexpr uint32_t kRvaCountField = 92;
inline constexpr uint32_t kRvaCountFieldPe32Plus = 108;
inline constexpr uint32_t kResourceDirectory = 2;
inline constexpr uint32_t kSecurityDirectory = 4;

// Where the count stands in an optional header of this magic: the fields
// before it that PE32+ widens to 8 bytes move it on by 16.
constexpr uint32_t RvaCountFieldOf(uint16_t magic) {
  return magic == kOptionalMagicPe32Plus ? kRvaCountFieldPe32Plus : kRvaCountField;
}

// A directory entry's field in the optional header whose count stands at
// countField (the PE32 one unless told).
constexpr uint32_t DirectoryEntryField(uint32_t directory, uint32_t countField = kRvaCountField) {
  return countField + 4 + directory * 8;
}

}  // namespace mkpatch
