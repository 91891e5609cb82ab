// An already patched file with a way back to its original: a backup beside
// it whose fingerprint is the original's, or else the block's undo data.
// The player is asked; the original comes back through the journal, checked,
// and is then the chosen file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "block_fixture.h"
#include "patch/operations.h"
#include "patch/undo_data.h"

namespace {

using WayBackTest = BlockTest;

std::vector<std::string> Then(std::vector<std::string> log, const std::vector<std::string>& more) {
  log.insert(log.end(), more.begin(), more.end());
  return log;
}

// A copier's header: 512 bytes that the patch leaves alone.
Bytes CopierHeader() {
  Bytes header(512);
  for (size_t i = 0; i < header.size(); ++i) header[i] = static_cast<uint8_t>(i * 7 + 3);
  return header;
}

TEST_F(WayBackTest, TheOriginalComesBackFromAMatchingBackupOrTheUndoData) {
  const PairBytes game = GamePair();
  const Bytes other = Overwritten(game.original, 0, "other");
  const std::vector<std::string> restored = Then({kRestoreAsk, kRestored}, kTaken);
  const std::vector<std::string> refused = Then({kAlreadyPatched}, kNothingChosen);
  struct Case {
    const char* name;
    bool undo;
    FolderContent backups;
    bool yes;
    std::vector<std::string> log;
  } cases[] = {
      {"a backup that is the original",
       false,
       {{"game.dat_backup", game.original}},
       true,
       restored},
      {"the second backup is the original",
       false,
       {{"game.dat_backup", other}, {"game.dat_backup2", game.original}},
       true,
       restored},
      {"numbers left out before it", false, {{"game.dat_backup5", game.original}}, true, restored},
      {"a backup that is not, and undo data", true, {{"game.dat_backup", other}}, true, restored},
      {"undo data alone", true, {}, true, restored},
      {"a backup of the result, and undo data",
       true,
       {{"game.dat_backup", game.patched}},
       true,
       restored},
      {"neither", false, {}, true, refused},
      {"a backup that is not, no undo data", false, {{"game.dat_backup", other}}, true, refused},
      {"a backup of the result, no undo data",
       false,
       {{"game.dat_backup", game.patched}},
       true,
       refused},
      {"No",
       true,
       {{"game.dat_backup", game.original}},
       false,
       Then({kRestoreAsk}, kNothingChosen)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PairBytes pair = game;
    pair.undo = c.undo;
    UseBlock(PayloadWithBlock(pair));
    TestFolder folder;
    const std::string path = folder.Write("game.dat", game.patched);
    for (const auto& [name, bytes] : c.backups) folder.Write(name, bytes);
    if (c.log.front() == kRestoreAsk) window_.WillAnswerYesNo(c.yes);

    EXPECT_EQ(ChooseLogged(path), c.log);
    FolderContent left = c.backups;
    const bool back = c.log.back() == kChosenStatus;
    EXPECT_EQ(session_.FileChosen(), back);
    left["game.dat"] = back ? game.original : game.patched;
    ExpectLeft(folder, left);
    if (!back) continue;
    // Chosen as the original it is now.
    EXPECT_EQ(ApplyLogged(), kCompleted);
    left["game.dat"] = game.patched;
    ExpectLeft(folder, left);
  }
}

// Every kind of result goes back: grown, cut short, with a copier's header
// in front of the original or without the one the original has; from a
// backup and from the undo data alike, and is patched again afterwards.
TEST_F(WayBackTest, EveryShapeOfResultGoesBackAndIsPatchedAgain) {
  const Bytes header = CopierHeader();
  const PairBytes grows = GamePair();
  PairBytes cut = GamePair();
  cut.patch = PatchOf({{2, "AB"}});
  cut.patched = Overwritten(cut.original, 2, "AB");
  cut.patched.resize(40);
  PairBytes headered = GamePair();
  headered.original = Join({header, grows.original});
  headered.patch = PatchOf({{512 + 2, "AB"}, {512 + 60, "tail++"}});
  headered.patched = Join({header, grows.patched});
  headered.header = 512;
  const std::string present =
      "notice В файле game.dat есть заголовок (512 байт): патч будет применён с его учётом.";
  const std::string missing =
      "notice В файле game.dat нет заголовка (512 байт): патч будет применён с его учётом.";
  struct Shape {
    const char* name;
    PairBytes pair;
    Bytes original;  // the file's own original
    Bytes result;
    std::string notice;  // of the header, or none
  } shapes[] = {
      {"grown", grows, grows.original, grows.patched, ""},
      {"cut", cut, cut.original, cut.patched, ""},
      {"a header in front", grows, Join({header, grows.original}), Join({header, grows.patched}),
       present},
      {"cut, a header in front", cut, Join({header, cut.original}), Join({header, cut.patched}),
       present},
      {"the header missing", headered, grows.original, grows.patched, missing},
  };
  for (const Shape& shape : shapes) {
    for (const bool fromBackup : {true, false}) {
      SCOPED_TRACE(std::string(shape.name) + (fromBackup ? ", from the backup" : ", undo data"));
      PairBytes pair = shape.pair;
      pair.undo = !fromBackup;
      UseBlock(PayloadWithBlock(pair));
      TestFolder folder;
      const std::string path = folder.Write("game.dat", shape.result);
      FolderContent left;
      if (fromBackup) {
        folder.Write("game.dat_backup", shape.original);
        left["game.dat_backup"] = shape.original;
      }
      window_.WillAnswerYesNo(true);

      std::vector<std::string> log = {kRestoreAsk, kRestored};
      if (!shape.notice.empty()) log.push_back(shape.notice);
      EXPECT_EQ(ChooseLogged(path), Then(log, kTaken));
      left["game.dat"] = shape.original;
      ExpectLeft(folder, left);
      if (!session_.FileChosen()) continue;
      EXPECT_EQ(ApplyLogged(), kCompleted);
      left["game.dat"] = shape.result;
      ExpectLeft(folder, left);
    }
  }
}

// A way back that does not lead to the original (undo data that mkpatch got
// wrong) is found out before anything counts as done: the journal puts the
// result back, and the player is told.
TEST_F(WayBackTest, AWayBackThatMissesTheOriginalLeavesTheResult) {
  const PairBytes game = GamePair();
  CheckBlock block = BlockOf(game);
  block.Undo.back() ^= 0x20;
  UseBlock(Join({game.patch, EncodeCheckBlock(block)}));
  TestFolder folder;
  const std::string path = folder.Write("game.dat", game.patched);
  window_.WillAnswerYesNo(true);
  EXPECT_EQ(ChooseLogged(path),
            Then({kRestoreAsk,
                  "notice Патч повреждён: его записи не дают ожидаемого файла.\r\nФайл не "
                  "изменён."},
                 kNothingChosen));
  EXPECT_FALSE(session_.FileChosen());
  ExpectLeft(folder, {{"game.dat", game.patched}});
}

// Undo data whose own facts contradict the block or the file is damaged,
// and found out before the first write: a length that is not the
// original's, one past what its bytes and the file reach (which would ask
// the disk for a file of that length), a range inside the header that the
// file lacks (which would lie before its first byte). Nothing is written and
// no journal stays: a block that contradicts itself is damaged and nothing is
// asked; undo data that only the file shows to miss is told after the Yes.
TEST_F(WayBackTest, UndoDataThatContradictsItselfIsDamagedBeforeAnyWrite) {
  const Bytes header = CopierHeader();
  const PairBytes game = GamePair();
  PairBytes headered = GamePair();
  headered.original = Join({header, game.original});
  headered.patch = PatchOf({{512 + 2, "AB"}, {512 + 60, "tail++"}});
  headered.patched = Join({header, game.patched});
  headered.header = 512;
  constexpr uint64_t kFar = uint64_t{1} << 62;
  struct Case {
    const char* name;
    const PairBytes& pair;
    Bytes file;
    uint64_t length;         // the undo data's; 0: as made
    uint64_t originalSize;   // the block's; 0: as made
    uint64_t firstPosition;  // of the first range; 0: as made
    // The block contradicts itself and is damaged, or only the file shows
    // that its undo data cannot give the original, once the player said Yes.
    bool damagedBlock;
  } cases[] = {
      {"a length that is not the original's", game, game.patched, kFar, 0, 0, true},
      {"a length past the reach of its bytes", game, game.patched, kFar, kFar, 0, false},
      {"a range in the missing header", headered, game.patched, 0, 0, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheckBlock block = BlockOf(c.pair);
    const ByteList made = block.Undo;
    UndoView undo = *ReadUndo(made.data(), made.size());
    if (c.length != 0) undo.Length = c.length;
    if (c.originalSize != 0) block.Original.Size = c.originalSize;
    if (c.firstPosition != 0) undo.Ranges[0].Position = c.firstPosition;
    const std::vector<uint8_t> encoded = EncodeUndo(undo);
    block.Undo.assign(encoded.data(), encoded.data() + encoded.size());
    UsePayload(Join({c.pair.patch, EncodeCheckBlock(block)}));
    TestFolder folder;
    const std::string path = folder.Write("game.dat", c.file);
    if (!c.damagedBlock) window_.WillAnswerYesNo(true);

    std::vector<std::string> log = ChooseLogged(path);
    if (c.damagedBlock) {
      EXPECT_EQ(log, Then({"notice Патч повреждён: его данные испорчены.\r\nФайл не изменён."},
                          kNothingChosen));
    } else {
      EXPECT_EQ(log, Then({kRestoreAsk,
                           "notice Патч повреждён: его записи не дают ожидаемого файла.\r\nФайл "
                           "не изменён."},
                          kNothingChosen));
    }
    EXPECT_FALSE(session_.FileChosen());
    ExpectLeft(folder, {{"game.dat", c.file}});
  }
}

}  // namespace
