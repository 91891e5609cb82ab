// Payloads and patch executables of given content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(std::string_view text);
Bytes DataRecord(uint32_t offset, const Bytes& data);
Bytes RunRecord(uint32_t offset, uint16_t count, uint8_t value);
// "PATCH", the records, "EOF".
Bytes Payload(std::initializer_list<Bytes> records);
// Program-like bytes of the given size without a marker, ending in exactly
// four zero bytes, as the program's own image ends.
Bytes StubImage(size_t size);
Bytes PatchExecutable(const Bytes& payload, size_t imageSize = 4096);
