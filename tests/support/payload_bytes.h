// Payloads and patch executables of given content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"
#include "patch/check_block.h"
#include "patch/patch_record.h"

Bytes DataRecord(uint32_t offset, const Bytes& data);
Bytes RunRecord(uint32_t offset, uint16_t count, uint8_t value);
// "PATCH", the records, "EOF".
Bytes Payload(const std::vector<Bytes>& records);

// The same records as the reader gives them; their data stays valid for the
// rest of the test program.
PatchRecord DataOf(uint32_t offset, const Bytes& data);
PatchRecord RunOf(uint32_t offset, uint16_t count, uint8_t value);

// The same as text, for the suites whose programs take strings.
std::string DataRecordText(uint32_t offset, std::string_view data);
std::string RunRecordText(uint32_t offset, uint16_t count, uint8_t value);
std::string PayloadText(std::string_view records);

// A check block's bytes as text, and the fingerprint of bytes in memory.
std::string CheckBlockText(const CheckBlock& block);
Fingerprint FingerprintOf(ByteView bytes);

// A payload as text, record by record, with "EOF" or without it.
class IpsPayload {
 public:
  IpsPayload& Data(uint32_t offset, std::string_view bytes);
  IpsPayload& Run(uint32_t offset, uint16_t count, uint8_t value);
  std::string Bytes() const { return PayloadText(records_); }
  std::string Unterminated() const { return "PATCH" + records_; }

 private:
  std::string records_;
};

// Program-like bytes of the given size without a marker, ending in exactly
// four zero bytes, as a stub ends.
Bytes StubImage(size_t size);
// A stub image with the payload's "PATCH" right behind its zero bytes.
Bytes PatchExecutable(const Bytes& payload, size_t imageSize = 4096);
// The executable with the mark in its MS-DOS header that mkpatch sets when
// a check block of ours follows the payload.
Bytes WithBlockMark(Bytes executable);
std::string WithBlockMarkText(std::string executable);
