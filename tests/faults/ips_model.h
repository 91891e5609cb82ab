// A second, deliberately plain reading of a patch executable, against which
// the program's own is checked: the marker is looked for at every position,
// the records are read one byte at a time, and the file they make is an
// array that grows with zero bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace model {

using Bytes = std::vector<uint8_t>;

struct Record {
  uint32_t offset = 0;
  bool run = false;
  uint32_t length = 0;    // the Length field
  uint32_t runCount = 0;  // run records only
  Bytes bytes;            // what the record writes from offset on
};

struct Stream {
  std::vector<Record> records;  // every whole record before the terminator or the cut
  bool terminated = false;      // false: the bytes ended first
  size_t end = 0;               // with terminated: the position right after "EOF"
};

// Lowest position of 00 00 00 00 "PATCH".
std::optional<size_t> FindMarker(const Bytes& file);
// The records from position on.
Stream ReadStream(const Bytes& file, size_t position);
// The original with every record written into it in order.
Bytes Applied(Bytes original, const std::vector<Record>& records);

// Upper-case hexadecimal without leading zeros.
std::string Hex(uint32_t value);

}  // namespace model
