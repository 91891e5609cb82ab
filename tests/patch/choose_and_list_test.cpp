#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/texts.h"
#include "host/byte_file.h"
#include "operation_fixture.h"
#include "patch/operations.h"
#include "patch/working_copy.h"

namespace {

using ChooseAndListTest = OperationTest;

// Heads every log compared below: the dialog is logged before any notice or status, so a failure
// after it leaves this entry in front.
const std::string kDialog = "dialog Any file (*.*)|*.*  Пожалуйста, откройте оригинальный файл...";

// Rows are counted from 0 here, while the number column shows them from 1: row 667 reads "668".
std::vector<std::string> Row(const RecordTable& table, size_t row) {
  return {table.Cell(kNumberColumn, row), table.Cell(kStartColumn, row),
          table.Cell(kEndColumn, row), table.Cell(kActionColumn, row)};
}

TEST_F(ChooseAndListTest, CancelledDialogAsksForTheFileAndChangesNothing) {
  window_.Records().SetRowCount(3);
  ChooseCancelled();
  EXPECT_EQ(window_.Log(),
            (std::vector<std::string>{kDialog, "notice Выберите оригинальный файл!"}));
  EXPECT_FALSE(session_.FileChosen());
  EXPECT_EQ(window_.Records().RowCount(), 3u);
  EXPECT_FALSE(Exists(workingCopyPath_));
}

TEST_F(ChooseAndListTest, ListsEveryRecordAndEnablesPatching) {
  std::vector<Bytes> records = {RunRecord(0x10, 17, 0xAB), DataRecord(0x14E, {1, 2}),
                                RunRecord(0x30, 0, 0xCD), DataRecord(0, {3}),
                                DataRecord(0xF, Bytes(256, 4))};
  while (records.size() < 668)
    records.push_back(DataRecord(static_cast<uint32_t>(records.size()) * 3, {5, 6, 7}));
  UsePayload(Payload(records));
  const Bytes content(100, 0x11);
  const std::string original = Original(content);

  Choose(original);

  EXPECT_EQ(window_.Log(),
            (std::vector<std::string>{kDialog, "button on", "status Статус: файл выбран!"}));
  EXPECT_TRUE(session_.FileChosen());
  const RecordTable& table = window_.Records();
  ASSERT_EQ(table.RowCount(), 668u);
  EXPECT_EQ(Row(table, 0), (std::vector<std::string>{"1", "10", "20", "Execute"}));
  EXPECT_EQ(Row(table, 1), (std::vector<std::string>{"2", "14E", "14F", "Execute"}));
  EXPECT_EQ(Row(table, 2), (std::vector<std::string>{"3", "30", "", "Execute"}));
  EXPECT_EQ(Row(table, 3), (std::vector<std::string>{"4", "0", "0", "Execute"}));
  EXPECT_EQ(Row(table, 4), (std::vector<std::string>{"5", "F", "10E", "Execute"}));
  EXPECT_EQ(Row(table, 667), (std::vector<std::string>{"668", "7D1", "7D3", "Execute"}));
  EXPECT_FALSE(Exists(workingCopyPath_)) << "removed when the listing ends";
  EXPECT_FALSE(WorkingCopyFolderExists());
  EXPECT_EQ(ReadFile(original), content);
}

// A read-only copy left in this process's folder by a run that was killed
// under this number (its lock file left, held by nobody) is removed; every
// listing reads the executable as it is now.
TEST_F(ChooseAndListTest, ChoosingAgainMakesTheWorkingCopyAndTheTableAnew) {
  std::filesystem::create_directories(FsPath(workingCopyFolder_));
  WriteFile(workingCopyFolder_ + kWorkingCopyLockName, Bytes{});
  // The leftover holds one record and the new executable three, so the row count tells which of
  // them was listed.
  WriteFile(workingCopyPath_, PatchExecutable(Payload({RunRecord(0, 9, 9)})));
  MarkReadOnly(workingCopyPath_);
  UsePayload(Payload({DataRecord(1, {1}), DataRecord(2, {2}), DataRecord(3, {3})}));
  const std::string original = Original(Bytes(8, 0));
  Choose(original);
  ASSERT_EQ(window_.Records().RowCount(), 3u);
  EXPECT_FALSE(Exists(workingCopyPath_));

  // One record after three: rows kept from the first choice would make the count 3 or 4 instead of
  // 1.
  UsePayload(Payload({RunRecord(0x454F45, 2, 9)}));
  Choose(original);
  ASSERT_EQ(window_.Records().RowCount(), 1u);
  EXPECT_EQ(Row(window_.Records(), 0),
            (std::vector<std::string>{"1", "454F45", "454F46", "Execute"}));
  EXPECT_FALSE(Exists(workingCopyPath_));
  EXPECT_FALSE(WorkingCopyFolderExists());
}

TEST_F(ChooseAndListTest, WorkingCopyThatCannotBeMadeIsToldAndStops) {
  const std::string original = Original(Bytes(8, 0));  // and no patch executable
  Choose(original);
  EXPECT_EQ(window_.Log(),
            (std::vector<std::string>{kDialog, "notice Резервная копия файла fix-" + folder_.Tag() +
                                                   ".exe_backup не создана!"}));
  EXPECT_FALSE(session_.FileChosen());
}

TEST_F(ChooseAndListTest, FailedFileStepRaisesItsCode) {
  const Bytes payload = Payload({DataRecord(1, {1, 2, 3})});
  struct Case {
    const char* name;
    Bytes executable;
    bool originalPresent;
    bool originalReadOnly;
    // The code the choice must raise; these failures come as an exception, not as a notice.
    int32_t code;
  } cases[] = {
      {"an executable without payload", StubImage(5000), true, false, kIoEndOfFile},
      {"an executable shorter than the marker", Bytes(8, 0), true, false, kIoEndOfFile},
      {"a payload cut inside a record", PatchExecutable(Bytes(payload.begin(), payload.end() - 5)),
       true, false, kIoEndOfFile},
      {"a missing original", PatchExecutable(payload), false, false, kIoFileNotFound},
      {"a read-only original", PatchExecutable(payload), true, true, kIoAccessDenied},
  };
  for (const Case& c : cases) {
    window_.ClearLog();
    WriteFile(exePath_, c.executable);
    // The index in the name gives each case its own file, so neither a file written nor a
    // read-only mark carries over, and the missing original really is missing.
    const std::string original =
        folder_.Path(std::string("original-") + std::to_string(&c - cases));
    if (c.originalPresent) WriteFile(original, Bytes(8, 0));
    if (c.originalReadOnly) MarkReadOnly(original);
    EXPECT_EQ(IoCodeRaisedBy([&] { Choose(original); }), c.code) << c.name;
    // The error leaves before anything else is told: no notice, no enabled button, no status.
    EXPECT_EQ(window_.Log(), std::vector<std::string>{kDialog}) << c.name;
  }
}

}  // namespace
