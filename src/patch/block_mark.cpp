#include "patch/block_mark.h"

#include <cstring>

bool HasBlockMark(const uint8_t* bytes, size_t size) {
  return size >= kBlockMarkAt + kBlockMarkSize &&
         std::memcmp(bytes + kBlockMarkAt, kBlockMarkMagic, sizeof kBlockMarkMagic) == 0 &&
         (bytes[kBlockMarkFlagsAt] & kBlockMarkFollows) != 0;
}
