// What mkpatch makes says that a check block follows its payload, so that a
// damaged block is told from none: "info" calls it damaged and exits 1,
// "apply" refuses the file with the program's notice. The names a block
// carries are bare file names: make and build refuse any other, and nothing
// that info or apply print of a block carries a control character.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "pair_blocks.h"
#include "patch/block_mark.h"
#include "patch/check_block.h"
#include "payload_bytes.h"
#include "pe_stub.h"
#include "test_files.h"
#include "tool_test_support.h"

namespace {

using mkpatch_test::RunTool;
using mkpatch_test::ToolRun;

const std::string kDamagedNotice = "Патч повреждён: его данные испорчены.\nФайл не изменён.\n";

std::string Pattern(size_t size, int seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + (i >> 5));
  return bytes;
}

std::string Changed(std::string bytes, size_t at, const std::string& with) {
  bytes.replace(at, with.size(), with);
  return bytes;
}

bool HasControlCharacter(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if ((byte < 0x20 && c != '\n') || byte == 0x7F) return true;
  }
  return false;
}

class DamagedBlockTool : public testing::Test {
 protected:
  // Three releases of game.dat made into fix.exe, with a description.
  void MakeThreeReleases() {
    const ToolRun run =
        RunTool({"make", folder_.Write("game.dat", original_),
                 folder_.Write("game-fixed.dat", Changed(original_, 100, "fix")),
                 folder_.Write("game-1.1.dat", Pattern(3000, 5)),
                 folder_.Write("game-1.1-fixed.dat", Pattern(2500, 5)),
                 folder_.Write("game-1.2.dat", Pattern(1000, 9)),
                 folder_.Write("game-1.2-fixed.dat", Changed(Pattern(1000, 9), 0, "head")),
                 "--description", folder_.Write("notes.txt", "Перевод.\nВсё.\n"), "-o",
                 folder_.Path("fix.exe"), "--stub", folder_.Write("tesselk.exe", MakeStub())});
    ASSERT_EQ(run.Status, 0) << run.Err;
    exe_ = ReadText(folder_.Path("fix.exe"));
    blockAt_ = exe_.find("TSLKCHEK");
    ASSERT_NE(blockAt_, std::string::npos);
  }

  std::string original_ = Pattern(2000, 1);
  TestFolder folder_;
  std::string exe_;
  size_t blockAt_ = 0;
};

TEST_F(DamagedBlockTool, MakeAndBuildMarkTheExecutableThatCarriesABlock) {
  MakeThreeReleases();
  const std::string mark = std::string("TSLKBLCK\x01", 9) + std::string(11, '\0');
  EXPECT_EQ(exe_.substr(kBlockMarkAt, kBlockMarkSize), mark);
  // Outside the mark, the stub as it was.
  EXPECT_TRUE(exe_.substr(0, kBlockMarkAt) == MakeStub().substr(0, kBlockMarkAt));
  EXPECT_TRUE(exe_.substr(kBlockMarkAt + kBlockMarkSize, MakeStub().size() - 0x3C) ==
              MakeStub().substr(kBlockMarkAt + kBlockMarkSize, MakeStub().size() - 0x3C));

  const std::string ips = PayloadText(DataRecordText(0, "a"));
  const ToolRun bare = RunTool({"build", folder_.Write("stub.exe", MakeStub()),
                                folder_.Write("fix.ips", ips), "-o", folder_.Path("bare.exe")});
  ASSERT_EQ(bare.Status, 0) << bare.Err;
  // A build that carries a block (a description's, here) is marked too.
  const ToolRun described =
      RunTool({"build", folder_.Path("stub.exe"), folder_.Path("fix.ips"), "-o",
               folder_.Path("described.exe"), "--description", folder_.Path("notes.txt")});
  ASSERT_EQ(described.Status, 0) << described.Err;
  EXPECT_EQ(ReadText(folder_.Path("described.exe")).substr(kBlockMarkAt, kBlockMarkSize), mark);
}

TEST_F(DamagedBlockTool, InfoAndApplyTellADamagedBlockInEverySection) {
  MakeThreeReleases();
  const ToolRun intact = RunTool({"info", folder_.Path("fix.exe")});
  ASSERT_EQ(intact.Status, 0) << intact.Err;
  const Bytes block(exe_.begin() + static_cast<ptrdiff_t>(blockAt_), exe_.end());
  const std::vector<SectionSpot> spots = SectionSpots(block);
  // Every kind the three pairs and the description bring, each once at least.
  for (const char* kind :
       {"kind 1", "kind 2", "kind 3", "kind 4", "pair 2 kind 5", "pair 3 kind 8"}) {
    bool found = false;
    for (const SectionSpot& spot : spots)
      found = found || spot.Name.find(kind) != std::string::npos;
    EXPECT_TRUE(found) << kind;
  }
  for (const SectionSpot& spot : spots) {
    SCOPED_TRACE(spot.Name);
    std::string damaged = exe_;
    damaged[blockAt_ + spot.At] = static_cast<char>(damaged[blockAt_ + spot.At] ^ 0x10);
    const std::string name = folder_.Write("damaged.exe", damaged);
    const ToolRun info = RunTool({"info", name});
    EXPECT_EQ(info.Status, 1);
    const std::string reason = spot.Name == "magic" ? "the executable's mark says that one follows "
                                                      "\"EOF\", and none does"
                                                    : "its CRC-32 does not hold";
    EXPECT_NE(info.Out.find("\nCheck block: damaged (" + reason +
                            "); the program refuses every file with it\nSigned: no\n"),
              std::string::npos)
        << info.Out;
    EXPECT_EQ(info.Err, "mkpatch: error: " + name +
                            ": its check block is damaged; the patch executable "
                            "patches no file\n");

    const std::string game = folder_.Write("game.dat", original_);
    const ToolRun apply = RunTool({"apply", "--yes", name, game});
    EXPECT_EQ(apply.Status, 1);
    EXPECT_EQ(apply.Err, kDamagedNotice + "mkpatch: error: " + game + ": not patched\n");
    EXPECT_TRUE(ReadText(game) == original_);

    // Without the mark, as every executable made before it: no block.
    const std::string unmarked = damaged.substr(0, kBlockMarkAt) +
                                 std::string(kBlockMarkSize, '\0') +
                                 damaged.substr(kBlockMarkAt + kBlockMarkSize);
    const ToolRun old = RunTool({"info", folder_.Write("old.exe", unmarked)});
    EXPECT_EQ(old.Status, 0) << old.Err;
    EXPECT_NE(old.Out.find("\nCheck block: none; the program checks no file against it\n"),
              std::string::npos)
        << old.Out;
  }
}

// A block whose checksum holds but that breaks its rules: damaged, mark or none.
TEST_F(DamagedBlockTool, InfoTellsABlockThatBreaksItsRules) {
  const struct {
    const char* Name;
    std::string Reason;
    std::function<void(CheckBlock&)> Change;
  } rows[] = {
      {"a cut past the patched file",
       "its head or sections break the block's rules or contradict "
       "each other",
       [](CheckBlock& b) { b.CutTo = 99; }},
      {"a name with an escape", "it names an original with a name that no file can have",
       [](CheckBlock& b) { b.Name = "\x1B[2Jgame.dat"; }},
      {"a name with a NUL", "it names an original with a name that no file can have",
       [](CheckBlock& b) { b.Name = std::string("game\0.dat", 9); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    CheckBlock block;
    block.Version = kCheckBlockVersion2;
    block.HasFingerprints = true;
    block.Original = {10, 0x12345678};
    block.Patched = {10, 0x9ABCDEF0};
    block.Name = "game.dat";
    row.Change(block);
    const std::string exe =
        MakeStub() + PayloadText(DataRecordText(0, "a")) + CheckBlockText(block);
    const ToolRun info = RunTool({"info", folder_.Write("fix.exe", exe)});
    EXPECT_EQ(info.Status, 1);
    EXPECT_NE(info.Out.find("\nCheck block: damaged (" + row.Reason + ")"), std::string::npos)
        << info.Out;
    EXPECT_FALSE(HasControlCharacter(info.Out + info.Err)) << info.Out << info.Err;
  }
}

// What info prints of a valid block never carries a control character.
TEST_F(DamagedBlockTool, InfoWritesOutTheDescriptionsControlCharacters) {
  CheckBlock block;
  block.Version = kCheckBlockVersion2;
  block.Description = "\x1B[31mred\x07\r\nsecond line";
  const std::string exe = MakeStub() + PayloadText(DataRecordText(0, "a")) + CheckBlockText(block);
  const ToolRun info = RunTool({"info", folder_.Write("fix.exe", exe)});
  ASSERT_EQ(info.Status, 0) << info.Err;
  EXPECT_NE(info.Out.find("first line \"\\x1B[31mred\\x07\""), std::string::npos) << info.Out;
  EXPECT_FALSE(HasControlCharacter(info.Out + info.Err)) << info.Out;
}

#ifndef _WIN32
// An original whose name no Windows file can have (a file name Linux
// allows) would be carried into the dialog and the notices: refused in one
// line that says what is wrong, with nothing written. Windows itself makes
// no such file, so the case is Linux's alone.
TEST_F(DamagedBlockTool, MakeAndBuildRefuseANameNoFileCanHave) {
  const struct {
    std::string Name;
    std::string Problem;
  } rows[] = {
      {"a|b.dat", "holds \"|\", which no Windows file name holds"},
      {"what?.dat", "holds \"?\", which no Windows file name holds"},
      {"a<b>.dat", "holds \"<\", which no Windows file name holds"},
      {"esc\x1B[2J.dat", "holds the control character \\x1B"},
      {"tab\t.dat", "holds the control character \\x09"},
      {"game.dat.", "ends in a dot or a space, which Windows drops from a file name"},
      {"game.dat ", "ends in a dot or a space, which Windows drops from a file name"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TestFolder folder;
    const std::string original = folder.Write(row.Name, original_);
    const ToolRun make =
        RunTool({"make", original, folder.Write("fixed.dat", Changed(original_, 3, "x")), "-o",
                 folder.Path("fix.exe"), "--stub", folder.Write("tesselk.exe", MakeStub())});
    EXPECT_EQ(make.Status, 1);
    const std::string printed = row.Name.find('\x1B') != std::string::npos ? "esc\\x1B[2J.dat"
                                : row.Name.find('\t') != std::string::npos ? "tab\\x09.dat"
                                                                           : row.Name;
    EXPECT_NE(
        make.Err.find(": the patch executable names its original, and \"" + printed + "\" " +
                      row.Problem + "; give the original a name that a Windows file can have\n"),
        std::string::npos)
        << make.Err;
    EXPECT_EQ(std::count(make.Err.begin(), make.Err.end(), '\n'), 1) << make.Err;
    EXPECT_FALSE(HasControlCharacter(make.Out + make.Err));
    EXPECT_FALSE(Exists(folder.Path("fix.exe")));

    const ToolRun build = RunTool({"build", folder.Path("tesselk.exe"),
                                   folder.Write("fix.ips", PayloadText(DataRecordText(3, "x"))),
                                   "--original", original, "-o", folder.Path("fix.exe")});
    EXPECT_EQ(build.Status, 1);
    EXPECT_NE(build.Err.find("\" " + row.Problem), std::string::npos) << build.Err;
    EXPECT_FALSE(HasControlCharacter(build.Out + build.Err));
    EXPECT_FALSE(Exists(folder.Path("fix.exe")));
  }
}
#endif

// The mark goes into bytes that every build of the program leaves zero: a
// stub with anything there is none of ours.
TEST_F(DamagedBlockTool, RefusesAStubThatUsesTheMarksBytes) {
  for (const size_t at : {kBlockMarkAt, kBlockMarkAt + kBlockMarkSize - 1}) {
    std::string stub = MakeStub();
    stub[at] = 'x';
    const ToolRun run =
        RunTool({"build", folder_.Write("tesselk.exe", stub),
                 folder_.Write("fix.ips", PayloadText("")), "-o", folder_.Path("fix.exe")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "mkpatch: error: " + folder_.Path("tesselk.exe") +
                           ": a Windows program, but not Morvane tesselk: the reserved words of "
                           "its MS-DOS header (e_res2, byte 40 (0x28) to byte 59 (0x3B)) are not "
                           "zero as in every build of the program; give the program itself "
                           "(share/tesselk/tesselk.exe where mkpatch is installed)\n");
  }
}

}  // namespace
