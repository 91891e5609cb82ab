#include "patch/payload_marker.h"

#include <algorithm>

namespace {

// The header is kept in lower case and raised at run time. The case bit is
// read from a volatile so that the compiler cannot fold "PATCH" into the image.
constexpr char kLowerHeader[] = "patch";
volatile uint8_t caseBit = 0x20;

}  // namespace

PayloadHeaderBytes PayloadHeader() {
  PayloadHeaderBytes header;
  const uint8_t bit = caseBit;
  for (size_t i = 0; i < kPayloadHeaderLength; ++i) {
    header[i] = static_cast<uint8_t>(static_cast<uint8_t>(kLowerHeader[i]) & ~bit);
  }
  return header;
}

PayloadMarkerBytes PayloadMarker() {
  PayloadMarkerBytes marker{};
  const PayloadHeaderBytes header = PayloadHeader();
  std::copy(header.begin(), header.end(),
            marker.begin() + (kPayloadMarkerLength - kPayloadHeaderLength));
  return marker;
}
