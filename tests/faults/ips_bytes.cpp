/*
 * Builds patch executables in memory: number fields form records, records between two markers form
 * a payload, and a payload follows a stub image.
 */
#include "ips_bytes.h"

namespace {

void Put(Bytes& bytes, uint32_t value, int count) {
  // Highest byte first: 0x1234 in three bytes is 00 12 34. Bits above count bytes are dropped.
  for (int i = count - 1; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

Bytes BytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

Bytes DataRecord(uint32_t offset, const Bytes& data) {
  Bytes record;
  Put(record, offset, 3);
  // Data must hold 1 to 65535 bytes, because a zero length marks a run.
  Put(record, static_cast<uint32_t>(data.size()), 2);
  record.insert(record.end(), data.begin(), data.end());
  return record;
}

Bytes RunRecord(uint32_t offset, uint16_t count, uint8_t value) {
  Bytes record;
  Put(record, offset, 3);
  Put(record, 0, 2);
  Put(record, count, 2);
  record.push_back(value);
  return record;
}

Bytes Payload(std::initializer_list<Bytes> records) {
  Bytes payload = BytesOf("PATCH");
  for (const Bytes& record : records) payload.insert(payload.end(), record.begin(), record.end());
  const Bytes terminator = BytesOf("EOF");
  payload.insert(payload.end(), terminator.begin(), terminator.end());
  return payload;
}

Bytes StubImage(size_t size) {
  Bytes image(size, 0);
  // Values run from 1 to 251, so the only zeros are the last four; with 4096 bytes they start at
  // 4092.
  for (size_t i = 0; i + 4 < size; ++i) image[i] = static_cast<uint8_t>(1 + (i * 37) % 251);
  return image;
}

Bytes PatchExecutable(const Bytes& payload, size_t imageSize) {
  Bytes exe = StubImage(imageSize);
  exe.insert(exe.end(), payload.begin(), payload.end());
  return exe;
}
