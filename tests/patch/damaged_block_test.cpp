// A damaged check block of ours is a damaged patch: behind the mark that
// mkpatch sets, a block that is missing, cut short, fails its checksum or
// breaks its rules refuses every file and writes nothing; so does a block
// whose checksum holds but whose sections contradict each other or name an
// original no file can be called. Without the mark a block whose checksum
// fails is no block, as for every other builder's executable.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "block_fixture.h"
#include "patch/block_mark.h"
#include "patch/crc32.h"
#include "patch/executable_check.h"
#include "patch/operations.h"
#include "patch/payload_image.h"
#include "patch/undo_data.h"

namespace {

const std::string kDamaged = "notice Патч повреждён: его данные испорчены.\r\nФайл не изменён.";
const std::vector<std::string> kRefusedAsDamaged = {kDamaged, "button off", kWaiting};

// A name as a trace shows it, a control character as \xHH.
std::string Printed(const std::string& name) {
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
    } else {
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

Bytes Filled(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13);
  return bytes;
}

// Three releases, each named, each with its way back.
std::vector<PairBytes> Releases() {
  PairBytes first = GamePair();
  PairBytes second;
  second.name = "game-1.1.dat";
  second.original = Filled(100, 1);
  second.patch = Payload({RunRecord(10, 20, 0xEE), DataRecord(99, BytesOf("last"))});
  second.patched =
      Overwritten(Overwritten(second.original, 10, std::string(20, '\xEE')), 99, "last");
  PairBytes third;
  third.name = "game-1.2.dat";
  third.original = Filled(80, 2);
  third.patch = PatchOf({{0, "head"}, {40, "middle"}});
  third.patched = Overwritten(Overwritten(third.original, 0, "head"), 40, "middle");
  third.patched.resize(50);
  return {first, second, third};
}

CheckBlock ThreeReleasesBlock() {
  const std::vector<PairBytes> releases = Releases();
  CheckBlock block = BlockOf(releases[0], {releases[1], releases[2]});
  block.Description = "Перевод игры.\r\nВерсия 2.";
  return block;
}

// The executable of the first release's patch with the block behind it,
// its mark set when marked.
Bytes Executable(const Bytes& payloadAndBlock, bool marked) {
  const Bytes exe = PatchExecutable(payloadAndBlock);
  return marked ? WithBlockMark(exe) : exe;
}

class DamagedBlockTest : public BlockTest {
 protected:
  void UseExecutable(const Bytes& exe) {
    WriteFile(exePath_, exe);
    session_.OwnCheckBlock = CheckBlockOfExecutable(exePath_);
  }
  // Chooses the first release's original in a folder of its own and
  // expects the damaged-patch notice, nothing chosen, and, after a click on
  // "Патчить!" too, the folder as it was.
  void ExpectRefused(const std::string& original = "game.dat") {
    const PairBytes game = GamePair();
    TestFolder folder;
    const std::string path = folder.Write(original, game.original);
    EXPECT_EQ(ChooseLogged(path), kRefusedAsDamaged);
    EXPECT_FALSE(session_.FileChosen());
    EXPECT_EQ(ApplyLogged(), std::vector<std::string>{"notice Выберите оригинальный файл!"});
    ExpectLeft(folder, {{original, game.original}});
  }
};

TEST_F(DamagedBlockTest, TheIntactBlockChoosesWithTheMarkOrWithout) {
  const Bytes payload = Join({GamePair().patch, EncodeCheckBlock(ThreeReleasesBlock())});
  for (const bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "marked" : "unmarked");
    UseExecutable(Executable(payload, marked));
    ASSERT_TRUE(session_.OwnCheckBlock.has_value());
    TestFolder folder;
    EXPECT_EQ(ChooseLogged(folder.Write("game.dat", GamePair().original)), kTaken);
    EXPECT_EQ(ApplyLogged(), kCompleted);
    ExpectLeft(folder, {{"game.dat", GamePair().patched}});
  }
}

// One bit flipped in each section of a block of three releases: behind the
// mark, every one is a damaged patch; without it, the block is none and the
// payload is taken for any file, as every executable without a block of ours
// takes it.
TEST_F(DamagedBlockTest, AFlippedBitInAnySectionRefusesEveryFileBehindTheMark) {
  const Bytes block = EncodeCheckBlock(ThreeReleasesBlock());
  const std::vector<SectionSpot> spots = SectionSpots(block);
  // 4 of the first pair with the description, 4 of the second, 5 of the
  // third (a cut), the magic and the checksum.
  ASSERT_EQ(spots.size(), 15u);
  for (const SectionSpot& spot : spots) {
    for (const int bit : {0, 7}) {
      SCOPED_TRACE(spot.Name + ", bit " + std::to_string(bit));
      Bytes damaged = block;
      damaged[spot.At] ^= static_cast<uint8_t>(1 << bit);
      const Bytes payload = Join({GamePair().patch, damaged});

      UseExecutable(Executable(payload, true));
      EXPECT_FALSE(session_.OwnCheckBlock.has_value());
      ExpectRefused();

      UseExecutable(Executable(payload, false));
      EXPECT_FALSE(session_.OwnCheckBlock.has_value());
      TestFolder folder;
      const std::string path = folder.Write("game.dat", GamePair().original);
      EXPECT_EQ(ChooseLogged(path), kTaken);
      EXPECT_TRUE(session_.FileChosen());
    }
  }
}

// Behind the mark: no block at all, a payload without its "EOF", a block cut
// short, and one of a version this program does not know.
TEST_F(DamagedBlockTest, AMarkWithoutAWholeBlockIsADamagedPatch) {
  const Bytes block = EncodeCheckBlock(ThreeReleasesBlock());
  const Bytes patch = GamePair().patch;
  Bytes unknownVersion = block;
  unknownVersion[8] = 3;
  const struct {
    const char* Name;
    Bytes Payload;
  } rows[] = {
      {"no block", patch},
      {"no EOF", Bytes(patch.begin(), patch.end() - 3)},
      {"cut short", Join({patch, Bytes(block.begin(), block.end() - 1)})},
      {"head only", Join({patch, Bytes(block.begin(), block.begin() + 16)})},
      {"unknown version", Join({patch, unknownVersion})},
      {"another builder's bytes after EOF", Join({patch, BytesOf("\x01\x02\x03")})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    UseExecutable(Executable(row.Payload, true));
    ExpectRefused();
  }
}

// A block whose checksum holds, mark or none: sections that contradict each
// other would shift the way back or the cut before the file's start, or act
// on a block that cannot be.
Bytes Tail(const Bytes& bytes, size_t from) {
  return Bytes(bytes.begin() + static_cast<ptrdiff_t>(from), bytes.end());
}

CheckBlock WithHeader() {
  PairBytes pair;
  pair.name = "game.dat";
  pair.original = Join({Filled(512, 9), GamePair().original, Filled(1024 - 64, 4)});
  pair.patch = PatchOf({{600, "AB"}});
  pair.patched = Overwritten(pair.original, 600, "AB");
  pair.header = 512;
  return BlockOf(pair);
}

TEST_F(DamagedBlockTest, ContradictingSectionsAreADamagedPatch) {
  const Bytes saved = BytesOf("xy");
  const struct {
    const char* Name;
    std::function<void(CheckBlock&)> Change;
  } rows[] = {
      {"undo data of another length than the original",
       [](CheckBlock& b) {
         b.Undo = EncodeUndo(UndoView{65, {}});
       }},
      {"a cut where the patched file does not end", [](CheckBlock& b) { b.CutTo = 10; }},
      {"a cut past the patched file's end", [](CheckBlock& b) { b.CutTo = 1000; }},
      {"a further pair's undo data past its original",
       [](CheckBlock& b) {
         b.Pairs[0].Undo = EncodeUndo(UndoView{99, {}});
       }},
      {"undo data that reaches into the header",
       [&](CheckBlock& b) {
         b = WithHeader();
         b.Undo = EncodeUndo(UndoView{b.Original.Size, {SavedRange{100, 2, saved.data()}}});
       }},
      {"a cut inside the header",
       [](CheckBlock& b) {
         b = WithHeader();
         b.Patched.Size = 100;
         b.CutTo = 100;
       }},
  };
  for (const auto& row : rows) {
    for (const bool marked : {true, false}) {
      SCOPED_TRACE(std::string(row.Name) + (marked ? ", marked" : ", unmarked"));
      CheckBlock block = ThreeReleasesBlock();
      row.Change(block);
      UseExecutable(Executable(Join({GamePair().patch, EncodeCheckBlock(block)}), marked));
      EXPECT_FALSE(session_.OwnCheckBlock.has_value());
      ExpectRefused();
    }
  }
}

// The file without its header is the pair's result, so the way back would
// be offered, and its undo data would be written 512 bytes earlier than it
// says: before the file's start. Refused before anything is asked, it never
// reaches the error report.
TEST_F(DamagedBlockTest, UndoDataIntoTheHeaderIsNeverWrittenBeforeTheFilesStart) {
  const Bytes saved = BytesOf("xy");
  CheckBlock block = WithHeader();
  block.Undo = EncodeUndo(UndoView{block.Original.Size, {SavedRange{100, 2, saved.data()}}});
  UseExecutable(Executable(Join({PatchOf({{600, "AB"}}), EncodeCheckBlock(block)}), false));
  const Bytes original = Join({Filled(512, 9), GamePair().original, Filled(1024 - 64, 4)});
  const Bytes withoutHeader = Tail(Overwritten(original, 600, "AB"), 512);
  TestFolder folder;
  const std::string path = folder.Write("game.dat", withoutHeader);
  window_.WillAnswerYesNo(true);
  EXPECT_EQ(ChooseLogged(path), kRefusedAsDamaged);
  EXPECT_FALSE(session_.FileChosen());
  ExpectLeft(folder, {{"game.dat", withoutHeader}});
  // The player's "yes" was never asked for.
  ASSERT_EQ(window_.PendingYesNoAnswers(), 1u);
  window_.AskYesNo("");
}

// The names a block gives its originals are offered by the dialog and named
// in the notices: one that is no bare file name makes the block damaged, and
// the dialog offers none of them.
TEST_F(DamagedBlockTest, ANameNoFileCanHaveIsADamagedPatch) {
  const std::string names[] = {std::string("game\0.dat", 9),
                               "\x1B[2Jgame.dat",
                               "..\\..\\outside.dat",
                               "../outside.dat",
                               "a|b",
                               "C:x",
                               "game.dat*",
                               "..",
                               ".",
                               "game.dat ",
                               "tab\tname",
                               "del\x7F"};
  for (const std::string& name : names) {
    for (const int pair : {0, 2}) {
      SCOPED_TRACE(Printed(name) + " in pair " + std::to_string(pair + 1));
      CheckBlock block = ThreeReleasesBlock();
      (pair == 0 ? static_cast<PairCheck&>(block) : block.Pairs[pair - 1]).Name = name;
      UseExecutable(Executable(Join({GamePair().patch, EncodeCheckBlock(block)}), false));
      EXPECT_FALSE(session_.OwnCheckBlock.has_value());
      window_.ClearLog();
      TestFolder folder;
      const std::string path = folder.Write("game.dat", GamePair().original);
      Choose(path);
      EXPECT_EQ(window_.Log(),
                (std::vector<std::string>{DialogEntry("Any file (*.*)|*.*"), kRefusedAsDamaged[0],
                                          "button off", kWaiting}));
      EXPECT_FALSE(session_.FileChosen());
      ExpectLeft(folder, {{"game.dat", GamePair().original}});
    }
  }
}

// The program's own copy of the rule, byte by byte.
TEST(CarriableName, TakesABareFileNameInAnyScript) {
  for (const std::string name : {"game.dat", "игра.dat", "a", "game.dat.bak", "x y.z", "~$a"}) {
    EXPECT_TRUE(IsCarriableName(reinterpret_cast<const uint8_t*>(name.data()), name.size()))
        << name;
  }
  for (const char c : std::string("<>:\"/\\|?*\x01\x1F\x7F", 13)) {
    const std::string name = std::string("a") + c + "b";
    EXPECT_FALSE(IsCarriableName(reinterpret_cast<const uint8_t*>(name.data()), name.size()))
        << static_cast<int>(c);
  }
  EXPECT_FALSE(IsCarriableName(nullptr, 0));
}

}  // namespace
