#include "patch/crc32.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define CRC32_HAS_FOLDING 1
#endif

namespace {

// Slicing by sixteen: row k of the tables holds what each byte does to the
// register when k zero bytes follow it, so sixteen look-ups take sixteen
// bytes. A zero byte moves the register on as eight single bits do, so each
// row is the one before it moved on by eight bits. The tables are made on
// first use, so they take no room in the executable file.
struct Crc32Tables {
  uint32_t Rows[16][256];
  Crc32Tables() {
    for (uint32_t i = 0; i < 16 * 256; ++i) {
      uint32_t c = i < 256 ? i : Rows[i / 256 - 1][i % 256];
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
      Rows[i / 256][i % 256] = c;
    }
  }
};

const Crc32Tables& Tables() {
  static const Crc32Tables tables;
  return tables;
}

[[gnu::always_inline]] inline uint32_t LittleEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
         (uint32_t{bytes[3]} << 24);
}

// A word's four bytes, the first of them followed by `row` zero bytes.
[[gnu::always_inline]] inline uint32_t WordRows(const uint32_t (*rows)[256], int row,
                                                uint32_t word) {
  return rows[row][word & 0xFF] ^ rows[row - 1][(word >> 8) & 0xFF] ^
         rows[row - 2][(word >> 16) & 0xFF] ^ rows[row - 3][word >> 24];
}

#ifdef CRC32_HAS_FOLDING

// Windows XP needs a Pentium, and every Pentium answers CPUID's first leaf.
bool ProcessorCanFold() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid(1, a, b, c, d);
  return (c & bit_PCLMUL) != 0 && (d & bit_SSE2) != 0;
}

// The 256-bit form of the instruction (VPCLMULQDQ) needs AVX2 and a system
// that saves the 256-bit registers (XGETBV says so).
bool ProcessorCanFoldWide() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid(1, a, b, c, d);
  if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0 || (c & bit_PCLMUL) == 0) return false;
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 6) != 6 || __get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX2) != 0 && (c & bit_VPCLMULQDQ) != 0;
}

[[gnu::target("sse2,pclmul"), gnu::always_inline]] inline __m128i Load(const uint8_t* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Moves the 128 bits of `x` on by a distance whose two factors are in `by`
// and adds them into `next`, leaving the value the same modulo the
// polynomial. The factor for the low half (the earlier bytes) is
// x^(distance + 32) mod P, for the high half x^(distance - 32) mod P, each
// bit-reflected and shifted up by one, as the reflected product needs.
[[gnu::target("sse2,pclmul"), gnu::always_inline]] inline __m128i Fold(__m128i x, __m128i by,
                                                                       __m128i next) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(x, by, 0x00), _mm_clmulepi64_si128(x, by, 0x11)), next);
}

[[gnu::target("avx2,vpclmulqdq,pclmul"), gnu::always_inline]] inline __m256i LoadWide(
    const uint8_t* bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

// Fold on two lanes at once.
[[gnu::target("avx2,vpclmulqdq,pclmul"), gnu::always_inline]] inline __m256i FoldWide(
    __m256i x, __m256i by, __m256i next) {
  return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(x, by, 0x00),
                                           _mm256_clmulepi64_epi128(x, by, 0x11)),
                          next);
}

#endif

}  // namespace

uint32_t Crc32UpdateTable(uint32_t state, const uint8_t* bytes, size_t count) {
  const auto& rows = Tables().Rows;
  for (; count >= 16; bytes += 16, count -= 16) {
    uint32_t next = 0;
    for (int i = 0; i < 16; i += 4)
      next ^= WordRows(rows, 15 - i, LittleEndian32(bytes + i) ^ (i == 0 ? state : 0));
    state = next;
  }
  for (; count > 0; --count) state = (state >> 8) ^ rows[0][(state ^ *bytes++) & 0xFF];
  return state;
}

#ifdef CRC32_HAS_FOLDING

bool Crc32FoldingAvailable() {
  static const bool available = ProcessorCanFold();
  return available;
}

// Four 16-byte lanes are folded 64 bytes on at a time, then into one, which
// takes the remaining whole blocks. The 128 bits left are worth what the
// folded bytes were, modulo the polynomial: fed through the table from a
// zero register, they leave the register those bytes would, and the last
// bytes follow them there.
[[gnu::target("sse2,pclmul")]] uint32_t Crc32UpdateFolding(uint32_t state, const uint8_t* bytes,
                                                           size_t count) {
  if (count < 64) return Crc32UpdateTable(state, bytes, count);
  const uint8_t* const end = bytes + (count & ~size_t{15});
  __m128i x0 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(state)));
  __m128i x1 = Load(bytes + 16);
  __m128i x2 = Load(bytes + 32);
  __m128i x3 = Load(bytes + 48);
  const __m128i by64 = _mm_set_epi64x(0x1C6E41596, 0x154442BD4);
  for (bytes += 64; end - bytes >= 64; bytes += 64) {
    x0 = Fold(x0, by64, Load(bytes));
    x1 = Fold(x1, by64, Load(bytes + 16));
    x2 = Fold(x2, by64, Load(bytes + 32));
    x3 = Fold(x3, by64, Load(bytes + 48));
  }
  const __m128i by16 = _mm_set_epi64x(0x0CCAA009E, 0x1751997D0);
  x0 = Fold(x0, by16, x1);
  x0 = Fold(x0, by16, x2);
  x0 = Fold(x0, by16, x3);
  for (; bytes != end; bytes += 16) x0 = Fold(x0, by16, Load(bytes));
  uint8_t folded[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), x0);
  return Crc32UpdateTable(Crc32UpdateTable(0, folded, 16), end, count & 15);
}

bool Crc32WideFoldingAvailable() {
  static const bool available = ProcessorCanFoldWide();
  return available;
}

// Eight lanes in four 256-bit registers, folded 128 bytes on at a time, then
// one after the other into one lane, which the 16-byte folding takes on.
[[gnu::target("avx2,vpclmulqdq,pclmul")]] uint32_t Crc32UpdateWideFolding(uint32_t state,
                                                                          const uint8_t* bytes,
                                                                          size_t count) {
  if (count < 256) return Crc32UpdateFolding(state, bytes, count);
  const uint8_t* const end = bytes + (count & ~size_t{15});
  __m256i y0 = _mm256_xor_si256(LoadWide(bytes),
                                _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, static_cast<int>(state)));
  __m256i y1 = LoadWide(bytes + 32);
  __m256i y2 = LoadWide(bytes + 64);
  __m256i y3 = LoadWide(bytes + 96);
  // x^(1024 + 32) and x^(1024 - 32) mod P, made as the 64-byte factors are.
  const __m256i by128 = _mm256_set_epi64x(0x14A7FE880, 0x1E88EF372, 0x14A7FE880, 0x1E88EF372);
  for (bytes += 128; end - bytes >= 128; bytes += 128) {
    y0 = FoldWide(y0, by128, LoadWide(bytes));
    y1 = FoldWide(y1, by128, LoadWide(bytes + 32));
    y2 = FoldWide(y2, by128, LoadWide(bytes + 64));
    y3 = FoldWide(y3, by128, LoadWide(bytes + 96));
  }
  uint8_t lanes[128];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), y0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 32), y1);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 64), y2);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 96), y3);
  const __m128i by16 = _mm_set_epi64x(0x0CCAA009E, 0x1751997D0);
  __m128i x = Load(lanes);
  for (int i = 16; i < 128; i += 16) x = Fold(x, by16, Load(lanes + i));
  for (; bytes != end; bytes += 16) x = Fold(x, by16, Load(bytes));
  uint8_t folded[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), x);
  return Crc32UpdateTable(Crc32UpdateTable(0, folded, 16), end, count & 15);
}

#else

bool Crc32FoldingAvailable() {
  return false;
}

uint32_t Crc32UpdateFolding(uint32_t state, const uint8_t* bytes, size_t count) {
  return Crc32UpdateTable(state, bytes, count);
}

bool Crc32WideFoldingAvailable() {
  return false;
}

uint32_t Crc32UpdateWideFolding(uint32_t state, const uint8_t* bytes, size_t count) {
  return Crc32UpdateTable(state, bytes, count);
}

#endif

uint32_t Crc32Update(uint32_t state, const uint8_t* bytes, size_t count) {
  if (Crc32WideFoldingAvailable()) return Crc32UpdateWideFolding(state, bytes, count);
  return Crc32FoldingAvailable() ? Crc32UpdateFolding(state, bytes, count)
                                 : Crc32UpdateTable(state, bytes, count);
}

uint32_t Crc32Of(const uint8_t* bytes, size_t count) {
  return Crc32Final(Crc32Update(kCrc32Initial, bytes, count));
}
