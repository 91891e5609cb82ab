#include "patch/result_prediction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"
#include "patch/crc32.h"
#include "patch/record_table.h"
#include "test_files.h"

namespace {

constexpr uint32_t kPiece = kFilePiece;

Bytes Numbered(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 12));
  return bytes;
}

// What the records make of the file, written the plain way: grown with zero
// bytes as far as a record reaches, each record's bytes laid in, then cut.
Bytes Written(Bytes file, const std::vector<PatchRecord>& records, std::optional<uint64_t> cutTo) {
  for (const PatchRecord& record : records) {
    if (record.End() > file.size()) file.resize(record.End());
    for (uint32_t i = 0; i < record.ByteCount(); ++i) {
      file[record.Offset + i] = record.IsRun() ? record.RunValue : record.Data[i];
    }
  }
  if (cutTo) file.resize(static_cast<size_t>(*cutTo));
  return file;
}

struct Collected : ScanObserver {
  void Take(uint64_t at, uint8_t* bytes, size_t size) override {
    EXPECT_EQ(at, this->bytes.size());
    this->bytes.insert(this->bytes.end(), bytes, bytes + size);
  }
  Bytes bytes;
};

// The result handed on piece by piece, with and without the file's own
// fingerprint, for results that grow past the file by more than a piece,
// that are cut short, and that end inside a piece.
TEST(ResultScan, HandsOnTheResultAsTheRecordsWriteIt) {
  const Bytes data = BytesOf("records' own bytes");
  const auto length = static_cast<uint16_t>(data.size());
  struct Case {
    const char* name;
    uint64_t fileSize;
    std::vector<PatchRecord> records;
    std::optional<uint64_t> cutTo;
  };
  const Case cases[] = {
      {"records inside the file",
       kPiece + 40,
       {{data.data(), 10, length}, {nullptr, kPiece - 3, 0, 9, 0xAB}},
       std::nullopt},
      {"grown past the file by more than a piece",
       100,
       {{data.data(), 50, length}, {data.data(), 2 * kPiece + 5, length}},
       std::nullopt},
      {"cut inside the first piece of a longer file",
       2 * kPiece + 9,
       {{data.data(), 20, length}},
       uint64_t{1000}},
      {"cut to nothing", 300, {{data.data(), 0, length}}, uint64_t{0}},
      {"an empty file grown by a run", 0, {{nullptr, 7, 0, 3, 0x11}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    const Bytes bytes = Numbered(static_cast<size_t>(c.fileSize));
    ByteFile file;
    file.BindName(folder.Write("game.dat", bytes));
    file.OpenForReading();
    RecordTable table;
    for (const PatchRecord& record : c.records) table.Append(record);
    const WritePlan plan(table, c.fileSize, kWindowLimits, Placement{0, c.cutTo});
    const Bytes result = Written(bytes, c.records, c.cutTo);
    ASSERT_EQ(plan.NewSize(), result.size());

    Collected alone;
    ScanResult(file, plan, nullptr, alone, nullptr);
    EXPECT_EQ(alone.bytes, result);

    Collected beside;
    FingerprintTaker now;
    ScanResult(file, plan, &now, beside, nullptr);
    EXPECT_EQ(beside.bytes, result);
    EXPECT_EQ(now.Result(), (Fingerprint{bytes.size(), Crc32Of(bytes.data(), bytes.size())}));

    const FilePrediction prediction = PredictResult(file, plan, nullptr);
    EXPECT_EQ(prediction.Now, now.Result());
    EXPECT_EQ(prediction.Result,
              (Fingerprint{result.size(), Crc32Of(result.data(), result.size())}));
    file.CloseByteFile();
  }
}

}  // namespace
