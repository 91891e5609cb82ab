// The resource by which a build of the program says what it is: RCDATA
// named "TESSELK_STUB", its text starting with kStubResourceText.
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

}  // namespace mkpatch
