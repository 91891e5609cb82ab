// "mkpatch extract": the payload of a patch executable back as the IPS file
// it was built from, byte for byte, for pairs made with "mkpatch create".
#include <gtest/gtest.h>

#include "payload_bytes.h"
#include "pe_stub.h"
#include "test_files.h"
#include "tool_test_support.h"

namespace {

using mkpatch_test::RunTool;
using mkpatch_test::ToolRun;

// One input for the round trip. Both strings are written out as files and "create" makes the patch
// from them. Name becomes the first half of a test's name, so it must be unique in the table and
// hold letters, digits or underscores.
struct Pair {
  const char* Name;
  std::string Original;
  std::string Modified;
};

// Overwrites in place: as many bytes leave as come in, so the length and the later offsets stay as
// they were. That holds while at + by.size() lies within bytes, as 69990 + 3 does in 70000; nearer
// the end the string would grow.
std::string Changed(std::string bytes, size_t at, std::string_view by) {
  bytes.replace(at, by.size(), by);
  return bytes;
}

// Gives the same bytes at each call, so two calls can stand for an original and its changed copy.
// The i / 251 term keeps the pattern from repeating after 256 bytes: byte 0 is 0, byte 256 is 1793
// cut to 8 bits, which is 1.
std::string Counting(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

// Offset 0x454F46 is spelled 45 4F 46 in a record, the letters "EOF", so a reader would take such
// a record for the end. "Unchanged" expects "create" to succeed on equal files, and "extract" to
// give back a patch without changes.
const Pair kPairs[] = {
    {"FewBytes", "the original file", "the modified file"},
    {"Scattered", Counting(70000),
     Changed(Changed(Changed(Counting(70000), 10, "abc"), 40000, std::string(300, 'z')), 69990,
             "end")},
    {"Growth", Counting(5000), Counting(5000) + std::string(20, '\0') + "tail"},
    // A change at 454F46, where no record may start.
    {"AtTheTerminatorOffset", std::string(0x454F50, 'o'),
     Changed(std::string(0x454F50, 'o'), 0x454F46, "EOF!")},
    {"Unchanged", "same", "same"},
};

// How the executable is built around the patch.
struct BuildWay {
  // The second half of the test's name, joined to Pair::Name.
  const char* Name;
  // Whether "build" gets --original. Unlike Pair::Original, this is a switch and holds no bytes.
  bool Original;
  bool Description;
};

// "WithCheckBlock" passes both options, so its executable carries a description too.
const BuildWay kWays[] = {
    {"Plain", false, false}, {"WithCheckBlock", true, true}, {"WithDescriptionOnly", false, true}};

// Run for the 5 pairs times the 3 ways, 15 tests, each in a folder of its own.
class ExtractPair : public testing::TestWithParam<std::tuple<Pair, BuildWay>> {};

// Runs create, build and extract in turn, each on the file the step before wrote; the ASSERTs stop
// the test at the first step that fails.
TEST_P(ExtractPair, GivesBackTheIpsFileExactly) {
  const auto& [pair, way] = GetParam();
  TestFolder folder;
  const std::string original = folder.Write("game.dat", pair.Original);
  ToolRun run = RunTool({"create", original, folder.Write("game-fixed.dat", pair.Modified), "-o",
                         folder.Path("fix.ips")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  std::vector<std::string> build = {"build", folder.Write("tesselk.exe", MakeStub()),
                                    folder.Path("fix.ips"), "-o", folder.Path("fix.exe")};
  if (way.Original) build.insert(build.end(), {"--original", original});
  if (way.Description) {
    build.insert(build.end(), {"--description", folder.Write("notes.txt", "Notes.\n")});
  }
  run = RunTool(build);
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The output exists already, so extract has to replace it. Bytes left over from a longer old
  // file would show in the comparison below.
  folder.Write("again.ips", "an older patch");

  run = RunTool({"extract", folder.Path("fix.exe"), "-o", folder.Path("again.ips")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::string ips = ReadText(folder.Path("fix.ips"));
  // Compared with == inside EXPECT_TRUE so that a failure prints the message and not two binary
  // files.
  EXPECT_TRUE(ReadText(folder.Path("again.ips")) == ips) << "not the IPS file it was built from";
  // The first line alone is compared, as the summary after it depends on the pair. The payload is
  // expected at byte 1024 for all three ways, so nothing that build adds for its options may move
  // it.
  EXPECT_EQ(run.Out.substr(0, run.Out.find('\n')),
            folder.Path("again.ips") + ": " + std::to_string(ips.size()) +
                (ips.size() == 1 ? " byte" : " bytes") + ", the payload at byte 1024 (0x400) of " +
                folder.Path("fix.exe"));
  // The whole folder is listed, so an extra file fails the test as a missing one does. With a
  // description, build also writes fix.txt beside fix.exe.
  std::vector<std::string> names = {"again.ips",      "fix.exe",  "fix.ips",
                                    "game-fixed.dat", "game.dat", "tesselk.exe"};
  if (way.Description) names.insert(names.end(), {"fix.txt", "notes.txt"});
  // The two names added at the end belong in the middle: "fix.txt" comes before "game-fixed.dat".
  std::sort(names.begin(), names.end());
  EXPECT_EQ(folder.Names(), names) << "no temporary file left";
}

INSTANTIATE_TEST_SUITE_P(Pairs, ExtractPair,
                         testing::Combine(testing::ValuesIn(kPairs), testing::ValuesIn(kWays)),
                         [](const auto& info) {
                           // Gives names such as "GrowthPlain".
                           return std::string(std::get<0>(info.param).Name) +
                                  std::get<1>(info.param).Name;
                         });

// Bytes after "EOF" in a patch executable are no part of its payload: a
// truncation size that build kept is left out, and said so.
TEST(ExtractCommand, LeavesOutWhatFollowsEof) {
  TestFolder folder;
  // 15 bytes: "PATCH" is 5, the record 3 of offset, 2 of length and 2 of data, "EOF" 3. The extra
  // bytes therefore start at byte 15.
  const std::string ips = PayloadText(DataRecordText(0x10, "XY"));
  // The length 3 is needed because the literal holds NUL bytes; without it the string would end
  // after "\x01". Read high byte first, 01 00 00 is 0x10000.
  const ToolRun run =
      RunTool({"extract", folder.Write("fix.exe", MakeStub() + ips + std::string("\x01\0\0", 3)),
               "-o", folder.Path("fix.ips")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadText(folder.Path("fix.ips")), ips);
  EXPECT_EQ(run.Err, "mkpatch: warning: " + folder.Path("fix.exe") +
                         ": 3 bytes follow \"EOF\" at byte 15 (0xF), a truncation size (0x10000); "
                         "the patch executable ignores them and never shortens a file\n");
  // Two bytes written from 0x10 on fill bytes 16 and 17, so the last one is 17.
  EXPECT_EQ(run.Out, folder.Path("fix.ips") + ": 15 bytes, the payload at byte 1024 (0x400) of " +
                         folder.Path("fix.exe") +
                         "\n  1 record (1 data, 0 run), 2 data bytes, 0 run bytes, up to byte 17 "
                         "(0x11)\n");
}

// The program's payload ends at the first "EOF": a record at 454F46, which
// it reads as one, ends the IPS file too, as another builder made it.
TEST(ExtractCommand, EndsWhereTheProgramReadsEof) {
  TestFolder folder;
  // This record takes 3 + 2 + 1 = 6 bytes after the 5 of "PATCH", which puts the next one at byte
  // 11.
  const std::string before = DataRecordText(0x10, "a");
  const ToolRun run = RunTool(
      {"extract",
       folder.Write("fix.exe", MakeStub() + PayloadText(before + DataRecordText(0x454F46, "zz") +
                                                        RunRecordText(0x20, 3, 1))),
       "-o", folder.Path("fix.ips")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The offset bytes of the second record serve as the closing "EOF", so the result equals a patch
  // that holds the first record alone.
  EXPECT_EQ(ReadText(folder.Path("fix.ips")), PayloadText(before));
  EXPECT_EQ(run.Err, "mkpatch: warning: " + folder.Path("fix.exe") +
                         ": the record at byte 11 (0xB) starts at byte 4542278 (0x454F46), which "
                         "the program reads as \"EOF\": it and the 1 record after it would never "
                         "be written\n");
}

}  // namespace
