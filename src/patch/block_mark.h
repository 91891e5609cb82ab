// The mark by which an executable that mkpatch made says that a check block
// of ours follows its payload: in the MS-DOS header's reserved words
// (e_res2), which every build of the program leaves zero and Windows' loader
// never reads. Set before the payload, it tells a block whose own magic is
// damaged from no block at all.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kBlockMarkAt = 0x28;
inline constexpr size_t kBlockMarkSize = 20;  // e_res2 up to the PE header's offset
inline constexpr char kBlockMarkMagic[8] = {'T', 'S', 'L', 'K', 'B', 'L', 'C', 'K'};
inline constexpr size_t kBlockMarkFlagsAt = kBlockMarkAt + sizeof kBlockMarkMagic;
// Bit 0 of the little-endian flags word after the magic.
inline constexpr uint32_t kBlockMarkFollows = 0x0001;

// Whether the executable's first bytes carry the mark with a block following.
bool HasBlockMark(const uint8_t* bytes, size_t size);
