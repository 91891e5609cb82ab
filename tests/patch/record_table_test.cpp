#include "patch/record_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const uint8_t kBytes[0x10000] = {1, 2, 3};

PatchRecord DataRow(uint32_t offset, uint16_t length, const uint8_t* data = kBytes) {
  PatchRecord record;
  record.Offset = offset;
  record.Length = length;
  record.Data = data;
  return record;
}

PatchRecord RunRow(uint32_t offset, uint16_t count, uint8_t value) {
  PatchRecord record;
  record.Offset = offset;
  record.RunCount = count;
  record.RunValue = value;
  return record;
}

std::vector<std::string> Cells(const RecordTable& table, size_t row) {
  return {table.Cell(kNumberColumn, row), table.Cell(kStartColumn, row),
          table.Cell(kEndColumn, row), table.Cell(kActionColumn, row)};
}

struct RowCase {
  const char* name;
  PatchRecord record;
  RecordAction action;
  std::vector<std::string> cells;  // of the row when it is the third
};

// Each field at its extremes, beside neighbours whose bits it must not touch.
const RowCase kRowCases[] = {
    {"data at the highest offset, longest",
     DataRow(0xFFFFFF, 0xFFFF),
     RecordAction::Execute,
     {"3", "FFFFFF", "100FFFD", "Execute"}},
    {"data of one byte at zero, passed over",
     DataRow(0, 1, kBytes + 0xFFFF),
     RecordAction::Other,
     {"3", "0", "0", "Other"}},
    {"run that covers no byte",
     RunRow(0xFFFFFF, 0, 0xFF),
     RecordAction::Execute,
     {"3", "FFFFFF", "", "Execute"}},
    {"longest run of zeros, passed over",
     RunRow(0x123456, 0xFFFF, 0),
     RecordAction::Other,
     {"3", "123456", "133454", "Other"}},
    {"run of one byte", RunRow(0, 1, 0x80), RecordAction::Execute, {"3", "0", "0", "Execute"}},
    {"record whose action was cleared", DataRow(0xABCDEF, 2), RecordAction::None, {"", "", "", ""}},
};

void ExpectSameRecord(const PatchRecord& got, const PatchRecord& want) {
  EXPECT_EQ(got.Offset, want.Offset);
  EXPECT_EQ(got.Length, want.Length);
  EXPECT_EQ(got.Data, want.Data);
  EXPECT_EQ(got.RunCount, want.RunCount);
  EXPECT_EQ(got.RunValue, want.RunValue);
}

TEST(RecordTableTest, RowsGiveBackTheRecordTheirActionAndTheirCells) {
  for (const RowCase& c : kRowCases) {
    SCOPED_TRACE(c.name);
    RecordTable table;
    table.Append(RunRow(0xFFFFFF, 0xFFFF, 0xFF));
    table.Append(DataRow(0xFFFFFF, 0xFFFF, kBytes + 1));
    table.Append(c.record);
    table.Append(RunRow(0, 0, 0));
    table.SetAction(2, c.action);

    ASSERT_EQ(table.RowCount(), 4u);
    ExpectSameRecord(table.Record(2), c.record);
    EXPECT_EQ(table.Action(2), c.action);
    EXPECT_EQ(Cells(table, 2), c.cells);
    // The neighbours stay as they were listed.
    ExpectSameRecord(table.Record(1), DataRow(0xFFFFFF, 0xFFFF, kBytes + 1));
    EXPECT_EQ(Cells(table, 1), (std::vector<std::string>{"2", "FFFFFF", "100FFFD", "Execute"}));
    EXPECT_EQ(Cells(table, 3), (std::vector<std::string>{"4", "0", "", "Execute"}));
    EXPECT_EQ(table.Action(0), RecordAction::Execute);
  }
}

TEST(RecordTableTest, RowsAddedByCountHoldNoRecordAfterAnEarlierListing) {
  RecordTable table;
  table.Append(DataRow(0x10, 3));
  table.Append(RunRow(0x20, 5, 7));
  table.SetAction(1, RecordAction::Other);
  // A new choice empties the table and lists into the room of the last one.
  table.SetRowCount(0);
  table.SetRowCount(2);
  for (size_t row = 0; row < 2; ++row) {
    EXPECT_EQ(table.Action(row), RecordAction::None);
    EXPECT_EQ(Cells(table, row), (std::vector<std::string>{"", "", "", ""}));
    ExpectSameRecord(table.Record(row), PatchRecord{});
  }
  table.SetRowCount(0);
  table.Append(RunRow(0x30, 2, 9));
  ASSERT_EQ(table.RowCount(), 1u);
  ExpectSameRecord(table.Record(0), RunRow(0x30, 2, 9));
  EXPECT_EQ(Cells(table, 0), (std::vector<std::string>{"1", "30", "31", "Execute"}));
}

}  // namespace
