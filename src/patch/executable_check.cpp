#include "patch/executable_check.h"

#include <algorithm>
#include <functional>
#include <string>

#include "host/host.h"
#include "patch/big_endian.h"
#include "patch/patch_record.h"
#include "patch/payload_marker.h"

// Read whole through the host's load, which raises nothing: what the window
// reads before it is shown must never end the program. A bare stub, a
// payload cut short or an unreadable file simply have no block.
std::optional<CheckBlock> CheckBlockOfExecutable(std::string_view path) {
  const std::string file = LoadWholeFile(path);
  const auto* begin = reinterpret_cast<const uint8_t*>(file.data());
  const size_t size = file.size();
  const PayloadMarkerBytes marker = PayloadMarker();
  const uint8_t* found = std::search(
      begin, begin + size, std::boyer_moore_horspool_searcher(marker.begin(), marker.end()));
  if (found == begin + size) return std::nullopt;

  size_t position = static_cast<size_t>(found - begin) + kPayloadMarkerLength;
  for (;;) {
    if (size - position < 3) return std::nullopt;
    const uint32_t offset = ReadU24BE(begin + position);
    position += 3;
    if (offset == kTerminatorOffset) break;
    if (size - position < 2) return std::nullopt;
    const uint16_t length = ReadU16BE(begin + position);
    position += 2;
    const size_t body = length == 0 ? 3 : length;
    if (size - position < body) return std::nullopt;
    position += body;
  }
  return DecodeCheckBlock(begin + position, size - position);
}
