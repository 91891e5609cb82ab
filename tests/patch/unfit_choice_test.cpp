// Two refusals that no other native case reaches: a journal of ours chosen
// as the file to patch, and a patch whose records, moved by a missing
// copier's header, would start before the file's first byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_fixture.h"
#include "patch/executable_check.h"
#include "patch/operations.h"

namespace {

using UnfitChoiceTest = BlockTest;

const std::string kChooseOriginal = "notice Выберите оригинальный файл!";
const std::string kDamagedPatch =
    "notice Патч повреждён: его записи не дают ожидаемого файла.\r\nФайл не изменён.";

std::vector<std::string> Then(std::vector<std::string> log, const std::vector<std::string>& more) {
  log.insert(log.end(), more.begin(), more.end());
  return log;
}

// Patched itself, a journal would lose the file's way back: it is refused
// before anything is read or made, with or without a block, and the file
// beside it, its journal and the folder stay as they were. A file that only
// bears the name, or only the magic, is chosen as any other.
TEST_F(UnfitChoiceTest, AJournalChosenAsTheFileIsRefused) {
  const PairBytes pair = GamePair();
  const Bytes journal = Join({BytesOf("TSLKJRNL"), Bytes(40, 0)});
  struct Case {
    const char* name;
    Bytes payload;
    std::string file;
    Bytes bytes;
    std::vector<std::string> log;
  } cases[] = {
      {"a journal, with a block", PayloadWithBlock(pair), "game.dat_journal", journal,
       Then({kChooseOriginal}, kNothingChosen)},
      {"a journal, without a block", pair.patch, "game.dat_journal", journal,
       Then({kChooseOriginal}, kNothingChosen)},
      {"the name without the magic", pair.patch, "game.dat_journal", pair.original, kTaken},
      {"the magic without the name", pair.patch, "game.jrn", journal, kTaken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session_.OwnCheckBlock.reset();
    UsePayload(c.payload);
    session_.OwnCheckBlock = CheckBlockOfExecutable(exePath_);
    TestFolder folder;
    folder.Write("game.dat", pair.original);
    const std::string path = folder.Write(c.file, c.bytes);
    EXPECT_EQ(ChooseLogged(path), c.log);
    EXPECT_EQ(session_.FileChosen(), c.log == kTaken);
    ExpectLeft(folder, {{"game.dat", pair.original}, {c.file, c.bytes}});
  }
}

// A pair whose original has a copier's header, and one of whose records lies
// inside that header: chosen without the header, the file is the pair's
// original by its fingerprints, but the record would start before its first
// byte. The apply refuses it as a damaged patch before it writes anything,
// a backup or a journal included.
TEST_F(UnfitChoiceTest, APlanThatDoesNotFitTheFileIsRefusedUnwritten) {
  PairBytes headered;
  headered.name = "game.smc";
  headered.original = Bytes(512 + 90, 0x3C);
  for (size_t i = 0; i < headered.original.size(); ++i) {
    headered.original[i] = static_cast<uint8_t>(i * 5 + 1);
  }
  headered.patch = PatchOf({{100, "head"}, {512 + 5, "five"}});
  headered.patched = Overwritten(Overwritten(headered.original, 100, "head"), 512 + 5, "five");
  headered.header = 512;
  // Without the way back: undo data inside the header would make the block
  // contradict itself, and the choice would refuse it as damaged already.
  headered.undo = false;
  UseBlock(PayloadWithBlock(headered));
  const Bytes headerless(headered.original.begin() + 512, headered.original.end());
  for (const bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "with a backup asked for" : "without a backup");
    TestFolder folder;
    const std::string path = folder.Write("game.sfc", headerless);
    ASSERT_EQ(ChooseLogged(path),
              Then({"notice В файле game.sfc нет заголовка (512 байт): патч будет применён с его "
                    "учётом."},
                   kTaken));
    EXPECT_EQ(session_.Chosen->File.Verdict.Shift, -512);
    EXPECT_EQ(ApplyLogged(backup), Then({kDamagedPatch}, kNothingChosen));
    EXPECT_FALSE(session_.FileChosen());
    ExpectLeft(folder, {{"game.sfc", headerless}});
  }
}

}  // namespace
