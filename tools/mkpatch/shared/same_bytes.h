// Comparisons of byte stretches that are mostly a few bytes long, where a
// call of memcmp costs more than the comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mkpatch {

namespace same_bytes_detail {
template <class Word>
Word Load(const char* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}
}  // namespace same_bytes_detail

// Whether a[0, count) and b[0, count) hold the same bytes. Up to 16 bytes
// are two loads of each from either end, which may overlap.
inline bool SameBytes(const char* a, const char* b, size_t count) {
  using same_bytes_detail::Load;
  if (count > 16) return std::memcmp(a, b, count) == 0;
  if (count >= 8) {
    return Load<uint64_t>(a) == Load<uint64_t>(b) &&
           Load<uint64_t>(a + count - 8) == Load<uint64_t>(b + count - 8);
  }
  if (count >= 4) {
    return Load<uint32_t>(a) == Load<uint32_t>(b) &&
           Load<uint32_t>(a + count - 4) == Load<uint32_t>(b + count - 4);
  }
  for (size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Whether each byte of bytes[0, count) is the one before it.
inline bool IsConstantRun(const char* bytes, size_t count) {
  return count == 0 || SameBytes(bytes, bytes + 1, count - 1);
}

}  // namespace mkpatch
