// The Authenticode certificate table of a PE file, as its security data
// directory names it: signing appends the table at the end of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mkpatch {

struct CertificateTable {
  uint32_t Offset = 0;  // a file position, unlike the other data directories
  uint32_t Size = 0;
};

// Nothing when the bytes are no PE file or its directory names no table.
std::optional<CertificateTable> CertificateTableOf(std::string_view bytes);

}  // namespace mkpatch
