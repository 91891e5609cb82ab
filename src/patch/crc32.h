// CRC-32 as zlib and PNG compute it (reflected polynomial 0xEDB88320, initial
// and final value 0xFFFFFFFF): the fingerprint of a file in the check block.
#pragma once

#include <cstddef>
#include <cstdint>

// Start with kCrc32Initial, feed every byte in order, finish with Crc32Final.
// Crc32Update takes the fastest way this processor offers.
inline constexpr uint32_t kCrc32Initial = 0xFFFFFFFFu;
uint32_t Crc32Update(uint32_t state, const uint8_t* bytes, size_t count);
inline uint32_t Crc32Final(uint32_t state) {
  return state ^ 0xFFFFFFFFu;
}

uint32_t Crc32Of(const uint8_t* bytes, size_t count);

// The ways Crc32Update chooses between, for the tests and the benchmark that
// hold them against each other. All take any length and alignment and give
// the same state.
// Table look-ups, sixteen bytes a step; on every processor.
uint32_t Crc32UpdateTable(uint32_t state, const uint8_t* bytes, size_t count);
// Folding with the carry-less multiply instruction (PCLMULQDQ); call it only
// where Crc32FoldingAvailable() says the processor has it.
bool Crc32FoldingAvailable();
uint32_t Crc32UpdateFolding(uint32_t state, const uint8_t* bytes, size_t count);
// The same with the 256-bit form of the instruction (VPCLMULQDQ), 128 bytes
// a step; only where Crc32WideFoldingAvailable() says the processor and the
// system have it.
bool Crc32WideFoldingAvailable();
uint32_t Crc32UpdateWideFolding(uint32_t state, const uint8_t* bytes, size_t count);
