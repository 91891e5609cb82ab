#include "payload_bytes.h"

#include <deque>

#include <algorithm>
#include <random>

#include "patch/block_mark.h"
#include "patch/crc32.h"

namespace {

// Highest byte first: 0x1234 in three bytes becomes 00 12 34. Bits that do not fit into the size
// are dropped.
void PutBE(Bytes& bytes, uint32_t value, int size) {
  for (int i = size - 1; i >= 0; --i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

Bytes DataRecord(uint32_t offset, const Bytes& data) {
  Bytes record;
  PutBE(record, offset, 3);
  // Two bytes of length, so the data must have 1 to 65535 bytes: 0 would mark a run, and 65536
  // would be cut to 0.
  PutBE(record, static_cast<uint32_t>(data.size()), 2);
  record.insert(record.end(), data.begin(), data.end());
  return record;
}

Bytes RunRecord(uint32_t offset, uint16_t count, uint8_t value) {
  Bytes record;
  PutBE(record, offset, 3);
  // A length of zero marks a run; the count and the value follow it.
  PutBE(record, 0, 2);
  PutBE(record, count, 2);
  record.push_back(value);
  return record;
}

Bytes Payload(const std::vector<Bytes>& records) {
  Bytes payload = BytesOf("PATCH");
  for (const Bytes& record : records) payload.insert(payload.end(), record.begin(), record.end());
  const Bytes end = BytesOf("EOF");
  payload.insert(payload.end(), end.begin(), end.end());
  return payload;
}

PatchRecord DataOf(uint32_t offset, const Bytes& data) {
  // Records are views; the bytes they show live as long as the test program.
  static std::deque<Bytes> kept;
  // The record shows this copy, so callers may pass a temporary, and a deque leaves its earlier
  // elements in place as it grows.
  kept.push_back(data);
  PatchRecord record;
  record.Offset = offset;
  record.Length = static_cast<uint16_t>(data.size());
  record.Data = kept.back().data();
  return record;
}

PatchRecord RunOf(uint32_t offset, uint16_t count, uint8_t value) {
  PatchRecord record;
  record.Offset = offset;
  record.RunCount = count;
  record.RunValue = value;
  return record;
}

std::string DataRecordText(uint32_t offset, std::string_view data) {
  return TextOf(DataRecord(offset, BytesOf(data)));
}

std::string RunRecordText(uint32_t offset, uint16_t count, uint8_t value) {
  return TextOf(RunRecord(offset, count, value));
}

std::string PayloadText(std::string_view records) {
  // The records are already encoded, so any number of them can go in as one piece.
  return TextOf(Payload({BytesOf(records)}));
}

std::string CheckBlockText(const CheckBlock& block) {
  return TextOf(EncodeCheckBlock(block));
}

Fingerprint FingerprintOf(ByteView bytes) {
  return {bytes.size(), Crc32Of(bytes.data(), bytes.size())};
}

IpsPayload& IpsPayload::Data(uint32_t offset, std::string_view bytes) {
  records_ += DataRecordText(offset, bytes);
  return *this;
}

IpsPayload& IpsPayload::Run(uint32_t offset, uint16_t count, uint8_t value) {
  records_ += RunRecordText(offset, count, value);
  return *this;
}

Bytes StubImage(size_t size) {
  std::mt19937 generator(20150104);
  Bytes image(size);
  // A third of the bytes zero, as in code and padding.
  for (uint8_t& byte : image) byte = static_cast<uint8_t>(generator() % 3 == 0 ? 0 : generator());
  // Exactly four zero bytes at the end, so that the marker starts where they do.
  for (size_t i = size >= 4 ? size - 4 : 0; i < size; ++i) image[i] = 0;
  // A byte that is not zero here keeps the zeros at the end to exactly four, as a random zero
  // would add a fifth.
  if (size >= 5) image[size - 5] = 0xC3;
  // Random bytes hold "PATCH" too rarely to matter; make sure of it anyway.
  const Bytes header = BytesOf("PATCH");
  // Changing the "P" breaks the match, and the search goes on behind it until none is left.
  for (auto at = image.begin();
       (at = std::search(at, image.end(), header.begin(), header.end())) != image.end();) {
    *at++ = 'Q';
  }
  return image;
}

Bytes PatchExecutable(const Bytes& payload, size_t imageSize) {
  return Join({StubImage(imageSize), payload});
}

Bytes WithBlockMark(Bytes executable) {
  std::copy(std::begin(kBlockMarkMagic), std::end(kBlockMarkMagic),
            executable.begin() + kBlockMarkAt);
  for (size_t i = 0; i < 4; ++i) {
    executable[kBlockMarkFlagsAt + i] = static_cast<uint8_t>(kBlockMarkFollows >> (8 * i));
  }
  for (size_t i = kBlockMarkFlagsAt + 4; i < kBlockMarkAt + kBlockMarkSize; ++i) executable[i] = 0;
  return executable;
}

std::string WithBlockMarkText(std::string executable) {
  const Bytes marked = WithBlockMark(Bytes(executable.begin(), executable.end()));
  return std::string(marked.begin(), marked.end());
}
