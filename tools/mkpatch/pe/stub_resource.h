// The resource by which a build of the program says what it is: RCDATA
// named "TESSELK_STUB", its text starting with kStubResourceText, then its
// version and the versions of the check block it reads: "tesselk stub 1.0.1
// blocks 1 2". A build whose text names no block versions reads version 1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mkpatch {

inline constexpr std::string_view kStubResourceName = "TESSELK_STUB";
inline constexpr std::string_view kStubResourceText = "tesselk stub ";

// The text of that resource in a PE file whose headers have been checked,
// or nothing when the file has none or its resource directory is broken.
std::optional<std::string> FindStubResource(std::string_view bytes, uint64_t optionalHeader,
                                            uint16_t optionalSize, uint64_t sectionTable,
                                            uint16_t sectionCount);

// The check block versions an identity text names, as bits (1 << version):
// the numbers after the word "blocks", up to the first word that is none;
// version 1 alone when the word is missing. Versions past 31 are not told.
uint32_t BlockVersionsOf(std::string_view identity);

}  // namespace mkpatch
