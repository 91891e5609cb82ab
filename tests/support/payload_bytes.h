// Payloads and patch executables of given content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bytes.h"

Bytes DataRecord(uint32_t offset, const Bytes& data);
Bytes RunRecord(uint32_t offset, uint16_t count, uint8_t value);
// "PATCH", the records, "EOF".
Bytes Payload(const std::vector<Bytes>& records);

// Program-like bytes of the given size without a marker, ending in exactly
// four zero bytes, as a stub ends.
Bytes StubImage(size_t size);
// A stub image with the payload's "PATCH" right behind its zero bytes.
Bytes PatchExecutable(const Bytes& payload, size_t imageSize = 4096);
