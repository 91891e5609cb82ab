/*
 * Writes each marker byte as a decimal number, run together, to compare with the marker text, and
 * checks that the payload header reads "PATCH".
 */
#include "patch/payload_marker.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "host/host.h"

namespace {

TEST(PayloadMarkerTest, BytesAreTheMarkerText) {
  std::string text;
  for (uint8_t byte : PayloadMarker()) text += DecimalText(byte);
  EXPECT_EQ(text, kPayloadMarkerText);
  const PayloadHeaderBytes header = PayloadHeader();
  EXPECT_EQ(std::string(header.begin(), header.end()), "PATCH");
}

}  // namespace
