#include "journal_model.h"

#include <cstring>

#include "block_model.h"

namespace model {
namespace {

uint64_t Little(const uint8_t* p, int n) {
  uint64_t value = 0;
  for (int i = n - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

}  // namespace

std::optional<Journal> ReadJournal(const Bytes& bytes) {
  const uint8_t* p = bytes.data();
  const size_t size = bytes.size();
  if (size < 36 || std::memcmp(p, "TSLKJRNL", 8) != 0) return std::nullopt;
  if (Little(p + 8, 2) != 1 || Little(p + 10, 2) != 0 || Little(p + 12, 4) != 0) {
    return std::nullopt;
  }
  Journal journal;
  journal.length = Little(p + 16, 8);
  const uint64_t count = Little(p + 24, 8);
  size_t at = 32;
  for (uint64_t i = 0; i < count; ++i) {
    if (size - at < 16) return std::nullopt;
    const uint64_t position = Little(p + at, 8);
    const uint64_t length = Little(p + at + 8, 8);
    at += 16;
    if (position > journal.length || length > journal.length - position) return std::nullopt;
    if (length > size - at) return std::nullopt;
    journal.ranges.push_back({position, Bytes(p + at, p + at + length)});
    at += length;
  }
  if (size - at != 4 || Crc(p, at) != Little(p + at, 4)) return std::nullopt;
  return journal;
}

Bytes PlayedBack(const Journal& journal, Bytes file) {
  for (const Journal::Range& range : journal.ranges) {
    const auto at = static_cast<size_t>(range.position);
    if (file.size() < at + range.bytes.size()) file.resize(at + range.bytes.size(), 0);
    std::copy(range.bytes.begin(), range.bytes.end(), file.begin() + static_cast<ptrdiff_t>(at));
  }
  file.resize(static_cast<size_t>(journal.length), 0);
  return file;
}

}  // namespace model
