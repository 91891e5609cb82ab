// "mkpatch info" on a patch executable: the payload's records, the check
// block behind its "EOF", and the certificate table that signing adds.
#include <gtest/gtest.h>

#include "patch/check_block.h"
#include "patch/crc32.h"
#include "patch/undo_data.h"
#include "payload_bytes.h"
#include "pe_stub.h"
#include "test_files.h"
#include "tool_test_support.h"

namespace {

using mkpatch_test::RunTool;
using mkpatch_test::ToolRun;

// The payload is appended straight to the stub, so 1024 is the stub's length. The 23 bytes are
// "PATCH" (5), the run record (8), the data record (5 + 2) and "EOF" (3). A change to kPayload or
// to the stub's length shifts nearly every position expected below.
const std::string kSummary =
    "Payload at byte 1024 (0x400), 23 bytes; positions in messages count from its \"PATCH\"\n"
    "  2 records (1 data, 1 run), 2 data bytes, 17 run bytes, up to byte 335 (0x14F)\n";
const std::string kRecordTable =
    "Number  Start    End      Record\n"
    "1       10       20       run, 17 x AB\n"
    "2       14E      14F      data, 2 bytes\n";
// Objects in one file are initialised from top to bottom, and kExecutables copies this one, so it
// has to stay above that table.
const std::string kPayload =
    PayloadText(RunRecordText(0x10, 17, 0xAB) + DataRecordText(0x14E, "hi"));

// The security directory of a stub made by MakeStub names this table.
std::string WithSecurityDirectory(std::string exe, uint32_t at, uint32_t size) {
  // The PE signature stands at 0x40 and takes 4 bytes, the file header after it 20. In a PE32
  // optional header the data directories start at 96, and the security entry is number 4: 96 + 4 *
  // 8 = 128.
  constexpr size_t kSecurityEntry = 0x40 + 4 + 20 + 128;
  // Writes both fields low byte first, the position and then, four bytes on, the size: 1136
  // (0x470) becomes 70 04 00 00. Unlike other directories, this one holds a position in the file
  // and not a memory address.
  for (int i = 0; i < 4; ++i) {
    exe[kSecurityEntry + i] = static_cast<char>(at >> (8 * i));
    exe[kSecurityEntry + 4 + i] = static_cast<char>(size >> (8 * i));
  }
  return exe;
}

// The executable with a certificate table of `size` bytes appended after
// padding to eight bytes, and named in its security directory, as signing does.
std::string Signed(std::string exe, uint32_t size) {
  // Rounds up to a multiple of 8: 1047 becomes 1048, while 1136 is one already and gets no
  // padding.
  exe.resize((exe.size() + 7) / 8 * 8, '\0');
  // Taken after the padding and before the table is appended, so it is where the table will start.
  const uint32_t at = static_cast<uint32_t>(exe.size());
  // The table's content is mere filler; the cases look only at its position and size.
  return WithSecurityDirectory(exe, at, size) + std::string(size, '\x30');
}

// Name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores. Out and Err leave out what every case shares or what depends on the folder; the
// test puts that in front.
struct ExecutableCase {
  const char* Name;
  std::string Bytes;
  std::string Out;  // after the payload's summary
  // Starts at the ": " after the file's path and holds at most one warning, without its line end.
  std::string Err;  // the warnings
};

// Encodes to 89 bytes, which puts the end of the block at 1047 + 89 = 1136, a position several
// cases rely on.
CheckBlock Fingerprinted() {
  CheckBlock block;
  block.HasFingerprints = true;
  block.Original = {4542278, 0x0A1B2C3D};
  block.Patched = {4542300, 0xFFEE0001};
  // In UTF-8 these are 41 bytes, two for each Cyrillic letter. The line break checks that info
  // shows the first line only but counts the whole text.
  block.Description = "Перевод игры.\r\nВерсия 2.";
  return block;
}

// Its block has 53 bytes for a description of 5, the same 48 beyond the text as the block with
// fingerprints (89 - 41): leaving the fingerprints out does not make a block shorter.
CheckBlock DescriptionOnly() {
  CheckBlock block;
  block.Description = "Notes";
  return block;
}

// Stops before the "Signed" line, because the cases that use it differ there.
const std::string kFingerprintedOut =
    "Check block at byte 1047 (0x417), 89 bytes\n"
    "  original: 4542278 bytes, CRC32 0A1B2C3D\n"
    "  patched: 4542300 bytes, CRC32 FFEE0001\n"
    "  description: 41 bytes, first line \"Перевод игры.\"\n";

// The later cases break one rule each. 0xFFFFFFF0 + 256 is 0x1000000F0, so the end of a table has
// to be added up in more than 32 bits. A signed file of 2048 bytes cut to 1500 leaves 1500 - 1047
// = 453 bytes that belong to no table and are warned of. Byte 1030 lies before the payload's end
// at 1047, and 1100 between there and the block's end at 1136. A directory that does not fit
// changes the "Signed" line but not the exit status.
const ExecutableCase kExecutables[] = {
    {"WithoutBlock", MakeStub() + kPayload,
     "Check block: none; the program checks no file against it\nSigned: no\n", ""},
    {"WithBlock", MakeStub() + kPayload + CheckBlockText(Fingerprinted()),
     kFingerprintedOut + "Signed: no\n", ""},
    {"DescriptionOnly", MakeStub() + kPayload + CheckBlockText(DescriptionOnly()),
     "Check block at byte 1047 (0x417), 53 bytes\n"
     "  no fingerprints: the patch executable patches whatever file is chosen\n"
     "  description: 5 bytes, first line \"Notes\"\n"
     "Signed: no\n",
     ""},
    {"SignedWithBlock", Signed(MakeStub() + kPayload + CheckBlockText(Fingerprinted()), 1456),
     kFingerprintedOut + "Signed: a certificate table of 1456 bytes at byte 1136 (0x470)\n", ""},
    {"SignedWithoutBlock", Signed(MakeStub() + kPayload, 1000),
     "Check block: none; the program checks no file against it\n"
     "Signed: a certificate table of 1000 bytes at byte 1048 (0x418)\n",
     ""},
    // Security directories that name what signing never writes.
    {"TableBeyondTheEnd",
     WithSecurityDirectory(MakeStub() + kPayload + CheckBlockText(Fingerprinted()), 0xFFFFFFF0,
                           256),
     kFingerprintedOut +
         "Signed: no; the security directory names a certificate table of 256 bytes at byte "
         "4294967280 (0xFFFFFFF0), which would end at byte 4294967536 (0x1000000F0), past the "
         "file's end at byte 1136 (0x470)\n",
     ""},
    {"TableLongerThanTheFile", Signed(MakeStub() + kPayload, 1000).substr(0, 1500),
     "Check block: none; the program checks no file against it\n"
     "Signed: no; the security directory names a certificate table of 1000 bytes at byte 1048 "
     "(0x418), which would end at byte 2048 (0x800), past the file's end at byte 1500 (0x5DC)\n",
     ": 453 bytes follow \"EOF\" at byte 23 (0x17); the patch executable ignores them"},
    {"TableInsideThePayload", WithSecurityDirectory(MakeStub() + kPayload + "junk", 1030, 8),
     "Check block: none; the program checks no file against it\n"
     "Signed: no; the security directory names a certificate table of 8 bytes at byte 1030 "
     "(0x406), which starts before the payload's end at byte 1047 (0x417)\n",
     ": 4 bytes follow \"EOF\" at byte 23 (0x17); the patch executable ignores them"},
    {"TableInsideTheBlock",
     WithSecurityDirectory(MakeStub() + kPayload + CheckBlockText(Fingerprinted()), 1100, 16),
     kFingerprintedOut +
         "Signed: no; the security directory names a certificate table of 16 bytes at byte 1100 "
         "(0x44C), which starts inside the check block, which ends at byte 1136 (0x470)\n",
     ""},
};

class ExecutableInfo : public testing::TestWithParam<ExecutableCase> {};

TEST_P(ExecutableInfo, TellsRecordsBlockAndSignature) {
  const ExecutableCase& c = GetParam();
  TestFolder folder;
  const ToolRun run = RunTool({"info", folder.Write("fix.exe", c.Bytes)});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // Compares all of standard error, so a case without a warning must leave it empty.
  EXPECT_EQ(run.Err,
            c.Err.empty() ? "" : "mkpatch: warning: " + folder.Path("fix.exe") + c.Err + "\n");
  EXPECT_EQ(run.Out, kSummary + c.Out);
  // The records come last, and only when asked for.
  const ToolRun listed = RunTool({"info", "--records", folder.Path("fix.exe")});
  // The same report with the table after its "Signed" line: --records may add to the output but
  // not alter it.
  EXPECT_EQ(listed.Out, kSummary + c.Out + kRecordTable);
}

// Names each test by its case instead of a number, so cases can be added or moved without renaming
// others.
INSTANTIATE_TEST_SUITE_P(Executables, ExecutableInfo, testing::ValuesIn(kExecutables),
                         [](const auto& info) { return std::string(info.param.Name); });

// The bare stub is a valid executable but carries no patch, which is an error here and not an
// empty report.
TEST(ExecutableInfoErrors, RefusesAnExecutableWithoutPayload) {
  TestFolder folder;
  const ToolRun run = RunTool({"info", folder.Write("tesselk.exe", MakeStub())});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "mkpatch: error: " + folder.Path("tesselk.exe") +
                         ": a Windows executable without a payload: the program finds no marker "
                         "(00 00 00 00 \"PATCH\") in it\n");
}

// Bytes that do not form a check block are no reason to refuse the file. The 23 in the warning
// counts from "PATCH"; in the file that is byte 1047.
TEST(ExecutableInfoErrors, WarnsOfBytesAfterEofThatAreNoBlock) {
  TestFolder folder;
  const ToolRun run = RunTool({"info", folder.Write("fix.exe", MakeStub() + kPayload + "junk!")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "mkpatch: warning: " + folder.Path("fix.exe") +
                         ": 5 bytes follow \"EOF\" at byte 23 (0x17); the patch executable "
                         "ignores them\n");
}

// A block of version 2 is told section by section, in the order its
// sections stand, a further pair's indented under it; a section of a kind
// this mkpatch does not know is named and passed over, as the program does.
TEST(ExecutableInfoErrors, TellsEverySectionOfABlockOfVersionTwo) {
  const Bytes saved = BytesOf("old!");
  CheckBlock block;
  block.Version = kCheckBlockVersion2;
  block.HasFingerprints = true;
  block.Original = {4608, 0x0A1B2C3D};
  block.Patched = {4000, 0xFFEE0001};
  block.Name = "game.dat";
  block.CutTo = 4000;
  block.Undo = EncodeUndo(UndoView{4608, {SavedRange{0x210, 4, saved.data()}}});
  block.Headerless = HeaderlessPrints{512, {4096, 0x11111111}, {3488, 0x22222222}};
  block.Description = "Перевод.\r\nВторая строка";
  FurtherPair second;
  second.HasFingerprints = true;
  second.Original = {70, 0x33333333};
  second.Patched = {72, 0x44444444};
  second.Name = "game-1.1.dat";
  second.Patch = BytesOf(PayloadText(DataRecordText(0x46, "ab")));
  block.Pairs.push_back(second);
  Bytes bytes = EncodeCheckBlock(block);
  // A section of a later kind before the CRC-32, the length and CRC-32 made right.
  bytes.resize(bytes.size() - 4);
  const Bytes later = {99, 0, 0, 0, 3, 0, 0, 0, 'n', 'e', 'w'};
  bytes.insert(bytes.end(), later.begin(), later.end());
  const uint32_t length = static_cast<uint32_t>(bytes.size() + 4);
  for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<uint8_t>(length >> (8 * i));
  const uint32_t crc = Crc32Of(bytes.data(), bytes.size());
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(crc >> (8 * i)));

  TestFolder folder;
  const ToolRun run =
      RunTool({"info", folder.Write("fix.exe", MakeStub() + kPayload + TextOf(bytes))});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, kSummary + "Check block at byte 1047 (0x417), " + std::to_string(length) +
                         " bytes, version 2\n"
                         "  original: 4608 bytes, CRC32 0A1B2C3D\n"
                         "  patched: 4000 bytes, CRC32 FFEE0001\n"
                         "  name: game.dat\n"
                         "  undo data: 4 bytes of the original in 1 range, to give back a file "
                         "of 4608 bytes\n"
                         "  cut: the patched file is cut to 4000 bytes\n"
                         "  without a header of 512 bytes: original 4096 bytes, CRC32 11111111; "
                         "patched 3488 bytes, CRC32 22222222\n"
                         "  description: 42 bytes, first line \"Перевод.\"\n"
                         "  pair 2: 75 bytes\n"
                         "    original: 70 bytes, CRC32 33333333\n"
                         "    patched: 72 bytes, CRC32 44444444\n"
                         "    name: game-1.1.dat\n"
                         "    patch: 15 bytes, 1 record (1 data, 0 run), 2 data bytes, 0 run "
                         "bytes, up to byte 71 (0x47)\n"
                         "  a section of kind 99, 3 bytes, which the program passes over\n"
                         "Signed: no\n");
}

}  // namespace
