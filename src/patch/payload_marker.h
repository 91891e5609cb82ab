// The nine bytes that precede the payload: four zero bytes and the header
// "PATCH". The image must never hold them, or a scan would take the image for
// the payload; so they exist only in the working memory of a running program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr size_t kPayloadMarkerLength = 9;
inline constexpr size_t kPayloadHeaderLength = 5;

// The marker written as its bytes' decimal numbers in file order: the only
// form in which the program keeps it.
inline constexpr std::string_view kPayloadMarkerText = "00008065846772";

using PayloadHeaderBytes = std::array<uint8_t, kPayloadHeaderLength>;
using PayloadMarkerBytes = std::array<uint8_t, kPayloadMarkerLength>;

// "PATCH", made at run time.
PayloadHeaderBytes PayloadHeader();
// Four zero bytes and "PATCH", made at run time.
PayloadMarkerBytes PayloadMarker();
