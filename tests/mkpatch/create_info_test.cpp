// "mkpatch create" and "mkpatch info" as whole commands.
#include <gtest/gtest.h>

#include "mkpatch/authoring/ips_limits.h"
#include "payload_bytes.h"
#include "test_files.h"
#include "tool_test_support.h"

namespace {

using mkpatch_test::RunTool;
using mkpatch_test::ToolRun;

// Follows one changed stretch through the patch file and the printed summary; both have to agree
// on its place and length.
TEST(CreateCommand, WritesThePatchAndSummarisesIt) {
  TestFolder folder;
  std::string modified(100, 'x');
  // Puts 20 times 'y' in place of the 20 bytes from position 10, so the length stays 100 and only
  // bytes 10 to 29 differ.
  modified.replace(10, 20, 20, 'y');
  // Write makes the file and gives back its path, so the inputs exist by the time RunTool is
  // called.
  const ToolRun run = RunTool({"create", folder.Write("a", std::string(100, 'x')),
                               folder.Write("b", modified), "-o", folder.Path("p.ips")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  // Twenty equal bytes must come out as one run record, not as data.
  EXPECT_EQ(ReadText(folder.Path("p.ips")), PayloadText(RunRecordText(10, 20, 'y')));
  // 16 bytes are "PATCH" (5), a run record (8: position 3, zero length 2, count 2, value 1) and
  // "EOF" (3). The last byte written is 10 + 20 - 1 = 29.
  EXPECT_EQ(run.Out, folder.Path("p.ips") +
                         ": 16 bytes\n  1 record (0 data, 1 run), 0 data bytes, "
                         "20 run bytes, up to byte 29 (0x1D)\n");
}

// The files differ at byte 2, and the original goes on for 6 - 3 = 3 bytes more. That is a warning
// and not an error: the status stays 0 and the patch is written.
TEST(CreateCommand, WarnsWhenTheModifiedFileIsShorter) {
  TestFolder folder;
  const ToolRun run = RunTool({"create", folder.Write("a", "abcdef"), folder.Write("b", "abX"),
                               "-o", folder.Path("p.ips")});
  ASSERT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "mkpatch: warning: " + folder.Path("b") + ": is 3 bytes shorter than " +
                         folder.Path("a") +
                         "; the patch executable never shortens a file, so the "
                         "patched file keeps the last 3 bytes of " +
                         folder.Path("a") + "\n");
  // Only the "X" gets a record; nothing in the patch stands for the missing tail.
  EXPECT_EQ(ReadText(folder.Path("p.ips")), PayloadText(DataRecordText(2, "X")));
}

// Equal files still give a well-formed patch, just the opening and closing marks with no record
// between them.
TEST(CreateCommand, WarnsWhenTheFilesAreTheSame) {
  TestFolder folder;
  const ToolRun run = RunTool(
      {"create", folder.Write("a", "same"), folder.Write("b", "same"), "-o", folder.Path("p.ips")});
  ASSERT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "mkpatch: warning: " + folder.Path("a") + " and " + folder.Path("b") +
                         " are the same; the patch has no records\n");
  EXPECT_EQ(ReadText(folder.Path("p.ips")), "PATCHEOF");
}

// With "abc" against "abcdef" nothing differs within the shared length, yet the files are not the
// same. Two warnings are due, the shorter length first, and the second must say "is the start of"
// where equal files get "are the same".
TEST(CreateCommand, CallsAModifiedFileThatIsTheOriginalCutShortShorter) {
  TestFolder folder;
  const ToolRun run = RunTool({"create", folder.Write("a", "abcdef"), folder.Write("b", "abc"),
                               "-o", folder.Path("p.ips")});
  ASSERT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "mkpatch: warning: " + folder.Path("b") + ": is 3 bytes shorter than " +
                         folder.Path("a") +
                         "; the patch executable never shortens a file, so the "
                         "patched file keeps the last 3 bytes of " +
                         folder.Path("a") + "\nmkpatch: warning: " + folder.Path("b") +
                         ": is the start of " + folder.Path("a") + "; the patch has no records\n");
  EXPECT_EQ(ReadText(folder.Path("p.ips")), "PATCHEOF");
}

TEST(CreateCommand, RefusesDifferencesBeyondReachAndWritesNothing) {
  TestFolder folder;
  // An IPS record has a 24-bit position and a 16-bit length, so the highest byte it reaches is
  // 0xFFFFFF + 0xFFFF - 1 = 0x100FFFD. This is the first byte past that.
  const uint64_t past = mkpatch::kHighestReachable + 1;
  // One byte longer than the position, which makes that position the last byte of the file and the
  // only one that differs.
  std::string original(past + 1, '\0');
  std::string modified = original;
  modified[past] = 1;
  // An output that already exists shows whether a refused run touches it.
  folder.Write("p.ips", "older patch");
  const ToolRun run = RunTool({"create", folder.Write("a", original), folder.Write("b", modified),
                               "-o", folder.Path("p.ips")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(
      run.Err,
      "mkpatch: error: " + folder.Path("b") + ": differs from " + folder.Path("a") +
          " at byte 16842750 (0x100FFFE), past byte 16842749 (0x100FFFD), the highest position an "
          "IPS record reaches\n");
  EXPECT_EQ(ReadText(folder.Path("p.ips")), "older patch");
  // The exact list of names also catches a temporary or half-written file left behind.
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a", "b", "p.ips"}));
}

// The output is the ORIGINAL itself, and its content must survive the refusal.
TEST(CreateCommand, RefusesToWriteOverAnInput) {
  TestFolder folder;
  const std::string a = folder.Write("a", "one");
  const ToolRun run = RunTool({"create", a, folder.Write("b", "two"), "-o", a});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(ReadText(a), "one");
}

TEST(InfoCommand, ListsTheRecordsAsTheProgramDoes) {
  TestFolder folder;
  // The run covers 0x10 to 0x20 (17 bytes), the data 0x14E to 0x14F. The third record is a run of
  // length 0, which is legal to read but changes nothing.
  const std::string ips = PayloadText(RunRecordText(0x10, 17, 0xAB) + DataRecordText(0x14E, "hi") +
                                      RunRecordText(0x30, 0, 1));
  // The empty run counts as one of the 2 runs but adds no bytes, and it does not move the highest
  // byte from 335.
  const std::string summary =
      "3 records (1 data, 2 run), 2 data bytes, 17 run bytes, up to byte 335 (0x14F)\n";
  const std::string warning =
      "mkpatch: warning: " + folder.Path("fix.ips") +
      ": record 3 at byte 48 (0x30) is a run of 0 bytes, which writes nothing\n";
  const ToolRun run = RunTool({"info", folder.Write("fix.ips", ips)});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, summary);
  EXPECT_EQ(run.Err, warning);
  const ToolRun listed = RunTool({"info", "--records", folder.Path("fix.ips")});
  ASSERT_EQ(listed.Status, 0) << listed.Err;
  // Positions and the run's value are in hexadecimal, counts in decimal. A run of 0 bytes has no
  // last byte, so its End column stays blank.
  EXPECT_EQ(listed.Out, summary +
                            "Number  Start    End      Record\n"
                            "1       10       20       run, 17 x AB\n"
                            "2       14E      14F      data, 2 bytes\n"
                            "3       30                run, 0 x 1\n");
  // Listing the records must neither drop the warning nor repeat it.
  EXPECT_EQ(listed.Err, warning);
}

TEST(InfoCommand, ReadsAFileItMayNotWrite) {
  TestFolder folder;
  const std::string name = folder.Write("fix.ips", PayloadText(DataRecordText(1, "a")));
  // Replaces all permissions, leaving no one the right to write; info has to open the file for
  // reading alone.
  std::filesystem::permissions(
      name, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  const ToolRun run = RunTool({"info", name});
  EXPECT_EQ(run.Status, 0) << run.Err;
  // Gives the rights back while the folder still stands, as Windows refuses to delete a read-only
  // file. The check above is an EXPECT, so a failure there still reaches this line.
  std::filesystem::permissions(name, std::filesystem::perms::owner_all);
}

TEST(InfoCommand, RefusesAPatchCutShort) {
  TestFolder folder;
  // "PATCH" takes 5 bytes and a data record of 3 bytes takes 3 + 2 + 3 = 8, so the file ends at
  // byte 13, where "EOF" or another record should begin.
  const ToolRun run =
      RunTool({"info", folder.Write("fix.ips", "PATCH" + DataRecordText(1, "abc"))});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            "mkpatch: error: " + folder.Path("fix.ips") +
                ": no \"EOF\" at its end: the file ends at byte 13 (0xD) after 1 record\n");
}

}  // namespace
