// "mkpatch build" with --original and --description: the check block it
// writes behind "EOF", the repair of records at offset 454F46, and patches
// made by create and build that the program's own operations apply.
#include <gtest/gtest.h>

#include "base/texts.h"
#include "host/byte_file.h"
#include "host/host.h"
#include "mkpatch/authoring/ips_limits.h"
#include "patch/check_block.h"
#include "patch/operations.h"
#include "patch/patch_reader.h"
#include "patch/payload_locator.h"
#include "patch/undo_data.h"
#include "patch/working_copy.h"
#include "payload_bytes.h"
#include "pe_stub.h"
#include "scripted_window.h"
#include "test_files.h"
#include "tool_test_support.h"

namespace {

using mkpatch_test::RunTool;
using mkpatch_test::ToolRun;

// The letters E, O and F are the bytes 45 4F 46, so a record whose 3-byte offset has this value
// (4542278) looks the same as the end of the patch.
constexpr uint32_t kEof = 0x454F46;

// What an IPS stream means when every record is written, read without the
// program's stop at 454F46: the reference for a repaired patch.
std::string AppliedLiterally(std::string file, const std::string& ips) {
  // char may be signed; without the cast a byte from 80 upward would become negative and spoil the
  // shifts below.
  auto u = [&](size_t at) { return static_cast<uint8_t>(ips[at]); };
  // Skips "PATCH".
  size_t at = 5;
  std::vector<std::pair<uint32_t, std::string>> writes;
  // The end is recognised by position, not by content: when exactly 3 bytes are left, they are
  // "EOF". The stream must therefore end right there, with no bytes after it. With one 6-byte
  // record the size is 14, and the loop stops at 11.
  while (at + 3 < ips.size()) {
    // IPS numbers are big-endian: 3 bytes of offset, then 2 of length.
    const uint32_t offset = u(at) << 16 | u(at + 1) << 8 | u(at + 2);
    const uint32_t length = u(at + 3) << 8 | u(at + 4);
    if (length > 0) {
      writes.push_back({offset, ips.substr(at + 5, length)});
      at += 5 + length;
    } else {
      // Length 0 marks a run: 2 bytes of count and 1 value follow, which makes the record 8 bytes
      // long.
      const uint32_t count = u(at + 5) << 8 | u(at + 6);
      writes.push_back({offset, std::string(count, ips[at + 7])});
      at += 8;
    }
  }
  for (const auto& [offset, bytes] : writes) {
    // An empty run must not lengthen the file, even when its offset lies beyond the end.
    if (bytes.empty()) continue;
    // Growth comes first and fills with zeros. std::string::replace throws for an offset past the
    // end, and once the file is long enough each write below keeps its length.
    if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size(), '\0');
  }
  // Written in patch order, so where two records overlap the later one wins.
  for (const auto& [offset, bytes] : writes) file.replace(offset, bytes.size(), bytes);
  return file;
}

std::string Hex8(uint32_t value) {
  // Eight digits and the closing NUL.
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// A built executable as the program would see it. The block is empty when no check block follows
// "EOF", so a test has to assert that it is there before it reads its fields.
struct Executable {
  std::string Bytes;
  std::vector<PatchRecord> Records;  // as the program reads them
  std::optional<CheckBlock> Block;   // read right after "EOF"
  uint64_t BlockAt = 0;
};

// Reads a patch executable with the program's own locator, reader and block reader.
Executable ReadExecutable(const std::string& path) {
  Executable exe;
  exe.Bytes = ReadText(path);
  ByteFile file;
  file.BindName(path);
  file.OpenExisting();
  const PayloadLocation location = LocatePayload(file);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
  // return one.
  EXPECT_EQ(location.Result, PayloadResult::Found);
  PatchReader reader(file, location.FirstRecord);
  PatchRecord record;
  while (reader.Next(record)) exe.Records.push_back(record);
  // Next has returned false at "EOF" and the reader stands just behind it, which is where a check
  // block starts. The position must therefore be taken after the loop.
  exe.BlockAt = reader.Position();
  exe.Block = ReadCheckBlock(file, exe.BlockAt);
  file.CloseByteFile();
  return exe;
}

class BuildWithBlock : public testing::Test {
 protected:
  // The options go behind the fixed arguments. Tests that need another stub or output name call
  // RunTool themselves.
  ToolRun Build(const std::string& ips, std::vector<std::string> options) {
    std::vector<std::string> arguments{"build", folder_.Write("tesselk.exe", MakeStub()),
                                       folder_.Write("fix.ips", ips), "-o",
                                       folder_.Path("fix.exe")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return RunTool(arguments);
  }
  // For warnings about the patch. Those about the original name another file and are put together
  // where they are expected.
  std::string Warning(const std::string& text) const {
    return "mkpatch: warning: " + folder_.Path("fix.ips") + ": " + text + "\n";
  }

  TestFolder folder_;
};

// An original that reaches past 454F46, with a known byte at 454F45.
std::string LongOriginal(size_t size = kEof + 16) {
  std::string bytes(size, '\0');
  // Neighbouring bytes differ by 7, so a write that lands one byte off shows up in the
  // fingerprint.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  // A repaired record takes this byte in front of its own data, so the expected notes can name 5A.
  // An original that ends earlier has no such byte and is left alone.
  if (size >= kEof) bytes[kEof - 1] = '\x5A';
  return bytes;
}

// A record at 454F46 can be kept by starting it one byte earlier and putting the byte that stands
// at 454F45 by then in front. The result is the same file, but the offset no longer reads as
// "EOF". The rows differ in where that byte comes from and in how the longer record is encoded.
struct RepairCase {
  const char* Name;
  std::string Records;  // between "PATCH" and "EOF"
  size_t OriginalSize;
  // The word ORIGINAL in it stands for the original's path, which is known when the test runs.
  std::string Note;       // the warning for the repaired record
  // One more than the patch had when a record is split, one fewer when it is left out.
  size_t RecordsAfter;    // records the program reads from the repaired payload
  std::string Also = {};  // a warning about ORIGINAL that follows, if any
};

// Names record 2, so a row using it needs exactly one record before the one being repaired. It
// must also stay above kRepairs, whose initialisation reads it.
const std::string kRepaired =
    "record 2 starts at offset 454F46, which the program reads as \"EOF\"; repaired: it is now ";
const std::string kFromOriginal = ", ORIGINAL's byte there";

// Record 1 of DataTakesAnEarlierRecordsByte puts w, x, y, z at 454F43 to 454F46, so the byte at
// 454F45 is y, 79. A run can grow by one when its value matches; otherwise 5A and the run become
// data, or 5A and one run byte become data and the other 299 stay a run. Counts have 16 bits, so
// 65535 bytes plus one do not fit: the record covers 454F45 to 464F43 and the last byte goes to
// 464F44.
const RepairCase kRepairs[] = {
    {"DataTakesTheOriginalsByte",
     DataRecordText(0x10, "a") + DataRecordText(kEof, "zz") + RunRecordText(0x20, 3, 1), kEof + 16,
     kRepaired + "a data record of 3 bytes at 454F45, beginning with 5A" + kFromOriginal, 3},
    {"DataPastTheOriginalsEndTakesAZero", DataRecordText(0x10, "a") + DataRecordText(kEof, "zz"),
     100,
     kRepaired + "a data record of 3 bytes at 454F45, beginning with 00, a zero byte of the file's "
                 "growth, as ORIGINAL ends before it",
     2,
     // A patch that writes so far past the original's end hints at another original.
     ": the patch makes it 4542180 bytes longer, 4542280 bytes in all, with only 4 bytes of its "
     "own; is it the file the patch is made for? (--modified MODIFIED makes sure)"},
    {"DataTakesAnEarlierRecordsByte", DataRecordText(kEof - 3, "wxyz") + DataRecordText(kEof, "zz"),
     kEof + 16,
     kRepaired + "a data record of 3 bytes at 454F45, beginning with 79, the byte record 1 "
                 "writes there",
     2},
    {"RunOfTheSameByteGrows", DataRecordText(0x10, "a") + RunRecordText(kEof, 6, 0x5A), kEof + 16,
     kRepaired + "a run of 7 x 5A at 454F45, beginning with 5A" + kFromOriginal, 2},
    {"ShortRunBecomesData", DataRecordText(0x10, "a") + RunRecordText(kEof, 4, 0x11), kEof + 16,
     kRepaired + "a data record of 5 bytes at 454F45, beginning with 5A" + kFromOriginal, 2},
    {"LongRunSplits", DataRecordText(0x10, "a") + RunRecordText(kEof, 300, 0x11), kEof + 16,
     kRepaired +
         "a data record of 2 bytes at 454F45 and a run of 299 x 11 at 454F47, beginning with 5A" +
         kFromOriginal,
     3},
    {"FullRunOfTheSameByteSplits", DataRecordText(0x10, "a") + RunRecordText(kEof, 0xFFFF, 0x5A),
     kEof + 16,
     kRepaired +
         "a run of 65535 x 5A at 454F45 and its last byte in a record of its own at 464F44, "
         "beginning with 5A" +
         kFromOriginal,
     3},
    {"FullDataRecordSplits",
     DataRecordText(0x10, "a") + DataRecordText(kEof, std::string(0xFFFF, 'q')), kEof + 16,
     kRepaired +
         "a data record of 65535 bytes at 454F45 and its last byte in a record of its own at "
         "464F44, beginning with 5A" +
         kFromOriginal,
     3},
    {"EmptyRunIsLeftOut",
     DataRecordText(0x10, "a") + RunRecordText(kEof, 0, 1) + DataRecordText(0x30, "b"), kEof + 16,
     "record 2 starts at offset 454F46, which the program reads as \"EOF\"; it is a run of 0 "
     "bytes, which writes nothing: left out",
     2},
};

class RepairTest : public BuildWithBlock, public testing::WithParamInterface<RepairCase> {};

// Checks the repair by its result: the fingerprint in the block must be that of the file obtained
// by writing every record literally, including the one the program would have taken for the end.
TEST_P(RepairTest, MovesTheRecordOneByteEarlierAndFingerprintsTheRepairedPatch) {
  const RepairCase& c = GetParam();
  const std::string original = LongOriginal(c.OriginalSize);
  const std::string originalName = folder_.Write("game.dat", original);
  const std::string ips = PayloadText(c.Records);
  const ToolRun run = Build(ips, {"--original", originalName});
  ASSERT_EQ(run.Status, 0) << run.Err;
  std::string note = c.Note;
  if (note.find("ORIGINAL") != std::string::npos) {
    // 8 is the length of "ORIGINAL".
    note.replace(note.find("ORIGINAL"), 8, originalName);
  }
  EXPECT_EQ(
      run.Err,
      Warning(note) + (c.Also.empty() ? "" : "mkpatch: warning: " + originalName + c.Also + "\n"));

  const Executable exe = ReadExecutable(folder_.Path("fix.exe"));
  // A record still at 454F46 would end the reading there and leave the count too small.
  EXPECT_EQ(exe.Records.size(), c.RecordsAfter);
  for (const PatchRecord& r : exe.Records) EXPECT_NE(r.Offset, kEof);
  ASSERT_TRUE(exe.Block.has_value());
  // The block, encoded again, must reach exactly to the end of the file, so nothing lies behind
  // it.
  EXPECT_EQ(exe.BlockAt + EncodeCheckBlock(*exe.Block).size(), exe.Bytes.size());
  EXPECT_EQ(exe.Block->Version, kCheckBlockVersion2);
  EXPECT_TRUE(exe.Block->HasFingerprints);
  EXPECT_EQ(exe.Block->Original, FingerprintOf(original));
  EXPECT_EQ(exe.Block->Patched, FingerprintOf(AppliedLiterally(original, ips)));
}

INSTANTIATE_TEST_SUITE_P(Cases, RepairTest, testing::ValuesIn(kRepairs),
                         [](const auto& info) { return std::string(info.param.Name); });

// The repair must go through the whole patch. If it stopped after record 1, the program would read
// up to record 3 and count 2 records instead of 4.
TEST_F(BuildWithBlock, RepairsEveryRecordAtTheTerminatorOffset) {
  const std::string original = LongOriginal();
  const std::string ips = PayloadText(DataRecordText(kEof, "ab") + DataRecordText(0x10, "c") +
                                      RunRecordText(kEof, 2, 0x5A) + DataRecordText(0x20, "d"));
  const ToolRun run = Build(ips, {"--original", folder_.Write("game.dat", original)});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Err.find("record 1 starts at offset 454F46"), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("record 3 starts at offset 454F46"), std::string::npos) << run.Err;
  const Executable exe = ReadExecutable(folder_.Path("fix.exe"));
  EXPECT_EQ(exe.Records.size(), 4u);
  EXPECT_EQ(exe.Block->Patched, FingerprintOf(AppliedLiterally(original, ips)));
}

TEST_F(BuildWithBlock, LeavesOutTheBytesAfterEofForTheBlock) {
  const std::string original = "0123456789abcdef0123456789abcdef";
  const std::string ips = PayloadText(DataRecordText(0x10, "XY"));
  const ToolRun run =
      Build(ips + std::string("\0\0\x20", 3), {"--original", folder_.Write("game.dat", original)});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, Warning("3 bytes after \"EOF\" at byte 15 (0xF) (a truncation size) are left "
                             "out: the check block follows \"EOF\" in the patch executable"));
  CheckBlock block;
  block.Version = kCheckBlockVersion2;
  block.HasFingerprints = true;
  block.Original = FingerprintOf(original);
  std::string patched = original;
  patched.replace(0x10, 2, "XY");
  block.Patched = FingerprintOf(patched);
  block.Name = "game.dat";
  // The way back: the two bytes the record overwrites.
  const Bytes overwritten = BytesOf("01");
  block.Undo = EncodeUndo(UndoView{32, {SavedRange{0x10, 2, overwritten.data()}}});
  const std::string blockText = CheckBlockText(block);
  EXPECT_TRUE(ReadText(folder_.Path("fix.exe")) == WithBlockMarkText(MakeStub()) + ips + blockText);
  EXPECT_EQ(run.Out, folder_.Path("fix.exe") + ": " + std::to_string(1039 + blockText.size()) +
                         " bytes (stub 1024, zero fill 0, patch 15, check block " +
                         std::to_string(blockText.size()) +
                         ")\n"
                         "  1 record (1 data, 0 run), 2 data bytes, 0 run bytes, up to byte 17 "
                         "(0x11)\n"
                         "  original: 32 bytes, CRC32 " +
                         Hex8(block.Original.Crc32) + "\n  patched: 32 bytes, CRC32 " +
                         Hex8(block.Patched.Crc32) +
                         "\n  name: game.dat\n"
                         "  undo data: 2 bytes of the original in 1 range, to give back a file "
                         "of 32 bytes\n");
}

// Without a block nothing needs the place behind "EOF", so the extra bytes are copied along, and
// the block reader must not take them for a block.
TEST_F(BuildWithBlock, WithoutOriginalOrDescriptionKeepsTheBytesAfterEof) {
  const std::string ips = PayloadText(DataRecordText(0x10, "XY")) + "junk";
  const ToolRun run = Build(ips, {});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(ReadText(folder_.Path("fix.exe")) == MakeStub() + ips);
  EXPECT_FALSE(ReadExecutable(folder_.Path("fix.exe")).Block.has_value());
}

// The check stops at "cannot open it: " because what follows is the reason, whose wording may
// differ between systems.
TEST_F(BuildWithBlock, RefusesAnOriginalItCannotRead) {
  folder_.Write("fix.exe", "older");
  const ToolRun run =
      Build(PayloadText(DataRecordText(0, "a")), {"--original", folder_.Path("missing.dat")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(
      run.Err.rfind("mkpatch: error: " + folder_.Path("missing.dat") + ": cannot open it: ", 0), 0u)
      << run.Err;
  EXPECT_EQ(ReadText(folder_.Path("fix.exe")), "older");
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"fix.exe", "fix.ips", "tesselk.exe"}));
}

// The output is also the file to be fingerprinted, so building would overwrite the original.
TEST_F(BuildWithBlock, RefusesTheOutputAsTheOriginal) {
  const ToolRun run = Build(PayloadText(DataRecordText(0, "a")),
                            {"--original", folder_.Write("fix.exe", "an older patch executable")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("give the output another name"), std::string::npos) << run.Err;
  EXPECT_EQ(ReadText(folder_.Path("fix.exe")), "an older patch executable");
}

// Writing b at byte 1 of "abc" gives "abc" again. Both fingerprints are then equal and the program
// cannot tell a patched file from an unpatched one, which earns a warning and not a refusal.
TEST_F(BuildWithBlock, WarnsWhenThePatchChangesNothingInTheOriginal) {
  const ToolRun run =
      Build(PayloadText(DataRecordText(1, "b")), {"--original", folder_.Write("game.dat", "abc")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "mkpatch: warning: " + folder_.Path("game.dat") +
                         ": the patch changes none of its bytes; the patch executable will take "
                         "it for the original and patch it again\n");
}

struct DescriptionCase {
  const char* Name;
  std::string File;      // the description file's bytes
  // UTF-8 with CRLF line ends and no byte order mark, whatever the file used.
  std::string Embedded;  // the block's text
};

// A lone LF becomes CRLF, while a CRLF already there is not doubled. Bytes in code page 1251 are
// converted to UTF-8, so the embedded text can be longer than the file.
const DescriptionCase kDescriptions[] = {
    {"Utf8", "Перевод игры.\nВерсия 2.", "Перевод игры.\r\nВерсия 2."},
    {"Utf8WithByteOrderMark", "\xEF\xBB\xBFПеревод", "Перевод"},
    {"CodePage1251", "\xCF\xE5\xF0\xE5\xE2\xEE\xE4 \xB9 2\r\n", "Перевод № 2\r\n"},
    {"Ascii", "Fix 1\nline 2\n", "Fix 1\r\nline 2\r\n"},
};

class DescriptionTest : public BuildWithBlock,
                        public testing::WithParamInterface<DescriptionCase> {};

TEST_P(DescriptionTest, EmbedsTheTextAsTheWindowShowsItAndKeepsTheFile) {
  const DescriptionCase& c = GetParam();
  const ToolRun run = Build(PayloadText(DataRecordText(0, "a")),
                            {"--description", folder_.Write("notes.txt", c.File)});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The file beside the executable keeps its own encoding and line ends; just the embedded copy is
  // converted.
  EXPECT_EQ(ReadText(folder_.Path("fix.txt")), c.File);
  const Executable exe = ReadExecutable(folder_.Path("fix.exe"));
  ASSERT_TRUE(exe.Block.has_value());
  EXPECT_FALSE(exe.Block->HasFingerprints);
  EXPECT_EQ(exe.Block->Description, c.Embedded);
  // A text of one line has no CR; find then gives npos and substr takes the whole text.
  const std::string first = c.Embedded.substr(0, c.Embedded.find('\r'));
  EXPECT_NE(
      run.Out.find("  no fingerprints: the patch executable patches whatever file is "
                   "chosen\n  description: " +
                   std::to_string(c.Embedded.size()) + " bytes, first line \"" + first + "\"\n"),
      std::string::npos)
      << run.Out;
}

INSTANTIATE_TEST_SUITE_P(Texts, DescriptionTest, testing::ValuesIn(kDescriptions),
                         [](const auto& info) { return std::string(info.param.Name); });

// create, then build --original, then the program's two operations over
// real files, as a player would click them.
struct RoundTrip {
  const char* Name;
  std::string Original;
  std::string Modified;
};

// The same size and seed give the same bytes, so a row can build its modified file from a second
// call. The pattern repeats after 251 bytes.
std::string Pattern(size_t size, int seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed) % 251);
  return bytes;
}

std::string Changed(std::string bytes, size_t at, const std::string& with) {
  // Overwrites as many bytes as it inserts, so the length stays the same as long as the change
  // ends within the text.
  bytes.replace(at, with.size(), with);
  return bytes;
}

// Growth goes from 100 to 154 bytes with 50 zeros in between. ShorterModified has 200 of 300
// bytes, which the records cannot express. The last row changes 454F44 to 454F48, a stretch that
// has the terminator offset in its middle.
const RoundTrip kRoundTrips[] = {
    {"ScatteredChanges", Pattern(5000, 1),
     Changed(Changed(Pattern(5000, 1), 10, "abc"), 4000, std::string(300, 'z'))},
    {"Growth", Pattern(100, 2), Pattern(100, 2) + std::string(50, '\0') + "tail"},
    {"FromNothing", "", "a new file"},
    {"ShorterModified", Pattern(300, 3), Changed(Pattern(300, 3), 5, "xy").substr(0, 200)},
    {"AroundTheTerminatorOffset", Pattern(kEof + 100, 4),
     Changed(Pattern(kEof + 100, 4), kEof - 2, "EOF!!")},
};

class RoundTripTest : public testing::TestWithParam<RoundTrip> {
 protected:
  void SetUp() override { session_.StartDirectory = CurrentDirectory(); }
  void TearDown() override { SetPatchExecutablePath(""); }
  TestFolder folder_;
  Session session_;
};

TEST_P(RoundTripTest, TheProgramMakesTheFileTheBlockExpects) {
  const RoundTrip& c = GetParam();
  const std::string original = folder_.Write("game.dat", c.Original);
  const std::string modified = folder_.Write("game-fixed.dat", c.Modified);
  const std::string tag = std::to_string(reinterpret_cast<uintptr_t>(this));
  const std::string exe = folder_.Path("fix-" + tag + ".exe");
  ToolRun run = RunTool({"create", original, modified, "-o", folder_.Path("fix.ips")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  run = RunTool({"build", folder_.Write("tesselk.exe", MakeStub()), folder_.Path("fix.ips"), "-o",
                 exe, "--original", original});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const Executable built = ReadExecutable(exe);
  ASSERT_TRUE(built.Block.has_value());
  EXPECT_EQ(built.Block->Original, FingerprintOf(c.Original));

  SetPatchExecutablePath(exe);
  ScriptedWindow window;
  window.WillAnswer(original);
  ChooseAndList(window, session_);
  EXPECT_EQ(window.Notices(), std::vector<std::string>{});
  ASSERT_TRUE(session_.FileChosen());
  ApplyPatch(window, session_);
  EXPECT_EQ(window.Notices(), std::vector<std::string>{std::string(kDoneNotice)});
  RemoveFile(WorkingCopyPath());

  std::string expected = c.Original;
  expected.replace(0, c.Modified.size(), c.Modified);
  const std::string patched = ReadText(original);
  EXPECT_TRUE(patched == expected);
  EXPECT_EQ(built.Block->Patched, FingerprintOf(patched));
}

INSTANTIATE_TEST_SUITE_P(Pairs, RoundTripTest, testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.Name); });

// build --modified: the patch must make MODIFIED of ORIGINAL, byte for byte.
struct ModifiedCase {
  const char* Name;
  std::string Modified;  // what the patch of "XY" at 0x10 makes of kShortOriginal, or not
  int Status;
  std::string Message;  // the error after "mkpatch: error: ", "[o]" and "[m]" for the names
  // The length the program shortens its result to. No value means no cut, which is not the same as
  // 0, a cut to an empty file.
  std::optional<uint64_t> CutTo;
};

const std::string kShortOriginal = "0123456789abcdef0123456789abcdef";
// The record replaces the characters at 16 and 17; the length stays 32.
const std::string kShortPatched = "0123456789abcdefXY23456789abcdef";

// A shorter modified file is accepted just when it is the start of the patched one. The 20 bytes
// of TheStartOfIt match and give a cut to 20, while DiffersBeyondACut has x at byte 19 where the
// patched file has 3, so it is refused at that byte. An empty file is the start of any file and
// gives a cut to 0.
const ModifiedCase kModifiedCases[] = {
    {"Same", kShortPatched, 0, "", {}},
    {"DiffersInTheRecord",
     "0123456789abcdefXZ23456789abcdef",
     1,
     "[o]: the patch gives a file that differs from [m] at byte 17 (0x11)",
     {}},
    {"DiffersAfterTheRecord",
     "0123456789abcdefXY23456789abcdeF",
     1,
     "[o]: the patch gives a file that differs from [m] at byte 31 (0x1F)",
     {}},
    {"DiffersBeyondACut",
     "0123456789abcdefXY2x",
     1,
     "[o]: the patch gives a file that differs from [m] at byte 19 (0x13)",
     {}},
    {"Longer",
     kShortPatched + "more",
     1,
     "[o]: the patch gives a file of 32 bytes, [m] has 36 bytes (the first 32 are the same)",
     {}},
    // A modified file that is the patched file's start: the result is cut.
    {"TheStartOfIt", kShortPatched.substr(0, 20), 0, "", 20},
    {"Empty", "", 0, "", 0},
};

class BuildWithModified : public BuildWithBlock,
                          public testing::WithParamInterface<ModifiedCase> {};

// A refused build must keep the older executable. An accepted one is then applied to a fresh copy,
// so the cut is checked by what it does and not just as a field of the block.
TEST_P(BuildWithModified, RefusesAPatchThatDoesNotMakeIt) {
  const ModifiedCase& c = GetParam();
  folder_.Write("fix.exe", "older");
  const std::string original = folder_.Write("game.dat", kShortOriginal);
  const std::string modified = folder_.Write("game-fixed.dat", c.Modified);
  const ToolRun run = Build(PayloadText(DataRecordText(0x10, "XY")),
                            {"--original", original, "--modified", modified});
  EXPECT_EQ(run.Status, c.Status) << run.Err;
  if (c.Status != 0) {
    std::string message = c.Message;
    // Both marks must be present in a refused row's message, since replace throws when find has
    // returned npos.
    message.replace(message.find("[o]"), 3, original);
    message.replace(message.find("[m]"), 3, modified);
    EXPECT_EQ(run.Err, "mkpatch: error: " + message + "\n");
    EXPECT_EQ(ReadText(folder_.Path("fix.exe")), "older");
    return;
  }
  EXPECT_EQ(run.Err, "");
  const Executable exe = ReadExecutable(folder_.Path("fix.exe"));
  ASSERT_TRUE(exe.Block.has_value());
  EXPECT_EQ(exe.Block->CutTo, c.CutTo);
  // The fingerprint is that of the file after the cut, not of what the records alone produce.
  EXPECT_EQ(exe.Block->Patched, FingerprintOf(c.Modified));
  // The program makes exactly that file.
  const ToolRun applied =
      RunTool({"apply", folder_.Path("fix.exe"), folder_.Write("copy.dat", kShortOriginal)});
  EXPECT_EQ(applied.Status, 0) << applied.Err;
  EXPECT_EQ(ReadText(folder_.Path("copy.dat")), c.Modified);
}

INSTANTIATE_TEST_SUITE_P(Files, BuildWithModified, testing::ValuesIn(kModifiedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The original has 24 bytes and the record ends at 65536 + 4 = 65540, so the file grows by 65516
// bytes although the patch brings just 4. The second patch starts at byte 24, the very end, and
// writes the whole growth itself, so it gets no warning.
TEST_F(BuildWithBlock, WarnsOfAPatchThatGrowsTheOriginalFarBeyondWhatItWrites) {
  const std::string original = folder_.Write("notes.txt", "a text, not the original");
  const ToolRun run = Build(PayloadText(DataRecordText(0x10000, "data")), {"--original", original});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "mkpatch: warning: " + original +
                         ": the patch makes it 65516 bytes longer, 65540 bytes in all, with only "
                         "4 bytes of its own; is it the file the patch is made for? (--modified "
                         "MODIFIED makes sure)\n");
  // Growth the records write themselves is no sign of a wrong original.
  const ToolRun grows =
      Build(PayloadText(DataRecordText(24, std::string(100, 'g'))), {"--original", original});
  EXPECT_EQ(grows.Status, 0) << grows.Err;
  EXPECT_EQ(grows.Err, "");
}

TEST_F(BuildWithBlock, AsksWhetherOriginalAndDescriptionAreSwapped) {
  const std::string notes = folder_.Write("notes.txt", "Перевод игры.\n");
  // The length is explicit because the literal starts with a NUL, which is also what makes it fail
  // as a text.
  const std::string level = folder_.Write("LEVEL.DAT", std::string("\0\x01\x02level", 8));
  // Two signs are needed for the question: the description is not a text, and the original reads
  // as one.
  const ToolRun run =
      Build(PayloadText(DataRecordText(0, "a")), {"--original", notes, "--description", level});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "mkpatch: error: " + level +
                         ": not a text file: it holds a NUL byte at byte 0 (0x0); is it the "
                         "original?; and --original names " +
                         notes +
                         ", which reads as a text: are --original and --description the wrong "
                         "way round?\n");
  // With a real original, the refusal stays as it was.
  const ToolRun plain =
      Build(PayloadText(DataRecordText(0, "a")), {"--original", level, "--description", level});
  EXPECT_EQ(plain.Err.find("wrong way round"), std::string::npos) << plain.Err;
}

// Leaving out the undo data must not take the rest of the block with it; the name is still there.
TEST_F(BuildWithBlock, LeavesOutTheUndoDataWhenAsked) {
  const std::string original = folder_.Write("game.dat", kShortOriginal);
  const ToolRun run =
      Build(PayloadText(DataRecordText(0x10, "XY")), {"--original", original, "--no-undo"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const Executable exe = ReadExecutable(folder_.Path("fix.exe"));
  ASSERT_TRUE(exe.Block.has_value());
  EXPECT_TRUE(exe.Block->Undo.empty());
  EXPECT_EQ(exe.Block->Name, "game.dat");
}

// A build of the program that names no block versions reads version 1.
TEST_F(BuildWithBlock, GivesAnOlderProgramABlockOfVersionOne) {
  StubShape older;
  // The tool learns what a stub can read from this text. Without the word "blocks" it assumes
  // version 1.
  older.ResourceText = "tesselk stub 1.0.1";
  const std::string original = folder_.Write("game.dat", kShortOriginal);
  // Kept as a list so the second build can repeat it with --modified added.
  const std::vector<std::string> arguments{
      "build",
      folder_.Write("old.exe", MakeStub(older)),
      folder_.Write("fix.ips", PayloadText(DataRecordText(0x10, "XY"))),
      "-o",
      folder_.Path("fix.exe"),
      "--original",
      original};
  const ToolRun run = RunTool(arguments);
  ASSERT_EQ(run.Status, 0) << run.Err;
  const Executable exe = ReadExecutable(folder_.Path("fix.exe"));
  ASSERT_TRUE(exe.Block.has_value());
  // The build succeeds with an older block and a warning, because the fingerprints, its main
  // content, fit into version 1.
  EXPECT_EQ(exe.Block->Version, kCheckBlockVersion);
  EXPECT_EQ(exe.Block->Patched, FingerprintOf(kShortPatched));
  EXPECT_NE(run.Err.find(": this build of the program reads check blocks of version 1 only, so "
                         "the block holds the fingerprints and the description without"),
            std::string::npos)
      << run.Err;
  // What only version 2 can say is refused for it.
  std::vector<std::string> cut = arguments;
  // A modified file of the first 20 bytes needs a cut. Leaving the cut out would make the program
  // produce a different file, so here the build is refused rather than reduced.
  cut.insert(cut.end(), {"--modified", folder_.Write("short.dat", kShortPatched.substr(0, 20))});
  const ToolRun refused = RunTool(cut);
  EXPECT_EQ(refused.Status, 1);
  EXPECT_EQ(refused.Err, "mkpatch: error: " + folder_.Path("old.exe") +
                             ": this build of the program reads check blocks of version 1 only, "
                             "which cannot cut the patched file to 20 bytes; that needs version "
                             "2: take a newer build of the program (the one installed with this "
                             "mkpatch, share/tesselk/tesselk.exe)\n");
  // One that reads neither is refused whenever a block is asked for.
  StubShape later;
  // Names version 3 alone, which the tool does not write, so no common version is left.
  later.ResourceText = "tesselk stub 3.0 blocks 3";
  // fix.ips is still there from the first build; the output has its own name, so the earlier
  // fix.exe plays no part.
  const ToolRun none =
      RunTool({"build", folder_.Write("new.exe", MakeStub(later)), folder_.Path("fix.ips"), "-o",
               folder_.Path("fix3.exe"), "--original", original});
  EXPECT_EQ(none.Status, 1);
  EXPECT_EQ(none.Err, "mkpatch: error: " + folder_.Path("new.exe") +
                          ": this build of the program reads no check block that mkpatch "
                          "writes (versions 1 and 2); take a newer build of the program (the "
                          "one installed with this mkpatch, share/tesselk/tesselk.exe)\n");
}

}  // namespace
