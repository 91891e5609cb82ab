/*
 * Locates a payload, decodes its records and replays them on a copy of the original. ReadStream
 * expects the position after the nine marker bytes, so callers add 9 to what FindMarker returns.
 */
#include "ips_model.h"

#include <cstdio>

namespace model {

std::optional<size_t> FindMarker(const Bytes& file) {
  static const uint8_t kMarker[9] = {0, 0, 0, 0, 'P', 'A', 'T', 'C', 'H'};
  // Adding on the left avoids unsigned wraparound for files under nine bytes.
  for (size_t at = 0; at + 9 <= file.size(); ++at) {
    bool same = true;
    for (size_t i = 0; i < 9; ++i) same = same && file[at + i] == kMarker[i];
    if (same) return at;
  }
  return std::nullopt;
}

Stream ReadStream(const Bytes& file, size_t position) {
  Stream stream;
  size_t at = position;
  const auto take = [&](size_t n, uint32_t& value) {
    value = 0;
    for (size_t i = 0; i < n; ++i) {
      if (at >= file.size()) return false;
      value = value * 256 + file[at++];
    }
    return true;
  };
  for (;;) {
    Record record;
    if (!take(3, record.offset)) return stream;
    // These are the letters "EOF" read as an offset, so no record can start at that offset.
    if (record.offset == 0x454F46) {
      stream.terminated = true;
      stream.end = at;
      return stream;
    }
    if (!take(2, record.length)) return stream;
    if (record.length == 0) {
      record.run = true;
      uint32_t value = 0;
      if (!take(2, record.runCount) || !take(1, value)) return stream;
      record.bytes.assign(record.runCount, static_cast<uint8_t>(value));
    } else {
      for (uint32_t i = 0; i < record.length; ++i) {
        uint32_t value = 0;
        // A record cut short is dropped whole; the earlier ones stay.
        if (!take(1, value)) return stream;
        record.bytes.push_back(static_cast<uint8_t>(value));
      }
    }
    stream.records.push_back(record);
  }
}

Bytes Applied(Bytes original, const std::vector<Record>& records) {
  for (const Record& record : records) {
    size_t at = record.offset;
    for (uint8_t byte : record.bytes) {
      // Growth fills gaps with zeros: a byte at 12 in a 10-byte file leaves zeros at 10 and 11. A
      // record without bytes grows nothing.
      if (original.size() <= at) original.resize(at + 1, 0);
      original[at++] = byte;
    }
  }
  return original;
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  return text;
}

}  // namespace model
