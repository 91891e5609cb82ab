/*
 * Looks for a check block in whole executable files, built with and without one, and expects
 * either its description back or an empty result, never an error.
 */
#include "patch/executable_check.h"

#include <gtest/gtest.h>

#include <string>

#include "payload_bytes.h"
#include "test_files.h"

namespace {

TEST(CheckBlockOfExecutable, FoundBehindTheRecordsOrNothingWithoutFailing) {
  CheckBlock notes;
  notes.Description = "Заметки к патчу";
  const Bytes block = EncodeCheckBlock(notes);
  const Bytes records = Payload({DataRecord(1, BytesOf("ab")), RunRecord(9, 3, 'z')});
  struct Case {
    const char* name;
    Bytes file;
    bool found;
  } cases[] = {
      {"behind the records", PatchExecutable(Join({records, block})), true},
      {"signed after it", PatchExecutable(Join({records, block, Bytes(600, 0x30)})), true},
      {"no block", PatchExecutable(records), false},
      {"no marker", StubImage(5000), false},
      {"a payload cut short", PatchExecutable(Bytes(records.begin(), records.end() - 4)), false},
      {"no \"PATCH\" and a block", Join({StubImage(300), block}), false},
  };
  TestFolder folder;
  for (const Case& c : cases) {
    // A fresh name for each case, because the file is made read-only below and could not be
    // written over by the next one.
    const std::string path = folder.Path("fix-" + std::to_string(&c - cases) + ".exe");
    WriteFile(path, c.file);
    // The running program's file may be read-only; reading it must not need more.
    MarkReadOnly(path);
    const std::optional<CheckBlock> got = CheckBlockOfExecutable(path);
    // Stops the test on a mismatch and names the case that caused it.
    ASSERT_EQ(got.has_value(), c.found) << c.name;
    if (got) {
      EXPECT_EQ(got->Description, notes.Description) << c.name;
    }
  }
  // A file that does not exist also gives an empty result instead of raising.
  EXPECT_FALSE(CheckBlockOfExecutable(folder.Path("missing.exe")));
}

}  // namespace
