// The Authenticode certificate table of a PE file, as its security data
// directory names it: signing appends the table at the end of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mkpatch {

struct CertificateTable {
  uint32_t Offset = 0;  // a file position, unlike the other data directories
  uint32_t Size = 0;
};

// Nothing when the bytes are no PE file or its directory names no table.
// The directory is believed: see MisplacedCertificateTable.
std::optional<CertificateTable> CertificateTableOf(std::string_view bytes);

// What is wrong with where the table lies in a patch executable of fileSize
// bytes whose payload ends at payloadEnd (after "EOF") and whose check block,
// if any, at blockEnd; to follow "which": "would end at byte ..., past the
// file's end at byte ...". Empty when it lies inside the file behind both.
std::string MisplacedCertificateTable(const CertificateTable& table, uint64_t fileSize,
                                      uint64_t payloadEnd, uint64_t blockEnd);

}  // namespace mkpatch
