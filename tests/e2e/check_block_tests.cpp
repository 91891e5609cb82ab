// A patch executable that knows the file it fits: a check block behind the
// payload's "EOF", clicked through as a player does it. Each row chooses a
// file, patches it when the choice is taken, and compares the original and
// its backup byte for byte afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "driver/window_query.h"
#include "driver/window_search.h"
#include "host/wide_text.h"
#include "patch/check_block.h"
#include "stub_program.h"
#include "test_files.h"

namespace e2e {
namespace {

const std::string& kOriginal = kSampleOriginal;
const std::string& kPayload = kSamplePayload;
const std::string& kPatched = kSamplePatched;
// Position 0 is written by no record.
const std::string kOneByteChanged = "x" + kOriginal.substr(1);

const std::string kWaiting = "         Статус: ожидание...";
const std::string kChosen = "Статус: файл выбран!";
const std::string kDone = "      Статус: выполнено!";
const std::string kBackupMade = "Создана резервная копия файла: game.dat_backup";
const std::string kFinished = "Операция завершена!";

std::string Described(const std::string& file) {
  char crc[9];
  snprintf(crc, sizeof crc, "%08X", FingerprintOf(file).Crc32);
  return std::to_string(file.size()) + " байт, CRC32 " + crc;
}

std::string WrongFile(const std::string& chosen) {
  return "Выбранный файл не подходит для этого патча!\r\nОжидается: " + Described(kOriginal) +
         "\r\nВыбран: " + Described(chosen);
}

struct BlockParts {
  bool fingerprints = true;
  Fingerprint patched = FingerprintOf(kPatched);
  std::string notes = {};
};

std::string Block(const BlockParts& parts) {
  CheckBlock block;
  block.HasFingerprints = parts.fingerprints;
  if (parts.fingerprints) {
    block.Original = FingerprintOf(kOriginal);
    block.Patched = parts.patched;
  }
  block.Description = parts.notes;
  return CheckBlockText(block);
}

std::string WithOneBitFlipped(std::string bytes, size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x04);
  return bytes;
}

// What signing appends: the certificate table, 8-byte aligned, after zero fill.
std::string SigningTail(size_t fileSize) {
  std::string tail((8 - fileSize % 8) % 8, '\0');
  tail += std::string("\x08\x02\x00\x00\x00\x02\x02\x00", 8) + std::string(512, '\x30');
  return tail;
}

struct CheckCase {
  const char* name;
  std::string behindPayload;  // the block and whatever follows it
  std::string chosen;         // the file's content when it is chosen
  std::vector<std::string> choiceNotices;
  std::vector<std::string> applyNotices;  // empty: the choice is refused, no apply
  std::string result;                     // the original afterwards
  bool backupMade;
  std::optional<std::string> descriptionFile = std::nullopt;
  std::optional<std::string> shown = std::nullopt;  // what the description box shows
  // Written over the original between the choice and "Патчить!".
  std::optional<std::string> changedAfterChoice = std::nullopt;
  // The mark that mkpatch sets when a block follows the payload.
  bool marked = false;
};

void PrintTo(const CheckCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<CheckCase> Cases() {
  const std::string block = Block({});
  const std::string signedTail = SigningTail(kPayload.size() + block.size());
  return {
      {"RightOriginal", block, kOriginal, {}, {kBackupMade, kFinished}, kPatched, true},
      {"AnotherSize",
       block,
       kOriginal + "W",
       {WrongFile(kOriginal + "W")},
       {},
       kOriginal + "W",
       false},
      {"OneByteChanged",
       block,
       kOneByteChanged,
       {WrongFile(kOneByteChanged)},
       {},
       kOneByteChanged,
       false},
      {"AlreadyPatched", block, kPatched, {"Этот файл уже пропатчен!"}, {}, kPatched, false},
      // The messages of every patch executable without a block, unchanged.
      {"NoBlock",
       "",
       kOneByteChanged,
       {},
       {kBackupMade, kFinished},
       "x" + kPatched.substr(1),
       true},
      {"BlockDamagedByOneBit",
       WithOneBitFlipped(block, 30),
       kOneByteChanged,
       {},
       {kBackupMade, kFinished},
       "x" + kPatched.substr(1),
       true},
      // Behind the mark, the same damage is a damaged patch: nothing chosen.
      {"MarkedBlockDamagedByOneBit",
       WithOneBitFlipped(block, 30),
       kOriginal,
       {"Патч повреждён: его данные испорчены.\r\nФайл не изменён."},
       {},
       kOriginal,
       false,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       true},
      {"MarkedBlock",
       block,
       kOriginal,
       {},
       {kBackupMade, kFinished},
       kPatched,
       true,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       true},
      // Checked again before the backup: nothing is written, no backup made.
      {"ChangedBeforeTheApply",
       block,
       kOriginal,
       {},
       {"Файл game.dat изменился после выбора.\r\nВыберите файл снова."},
       kOneByteChanged,
       false,
       std::nullopt,
       std::nullopt,
       kOneByteChanged},
      {"SignedAfterTheBlock",
       block + signedTail,
       kOriginal,
       {},
       {kBackupMade, kFinished},
       kPatched,
       true},
      // Known from the records before anything is written: no backup, no write.
      {"ResultNotTheOneNamed",
       Block({.patched = {kPatched.size(), 0x12345678}}),
       kOriginal,
       {},
       {"Патч повреждён: его записи не дают ожидаемого файла.\r\nФайл не изменён."},
       kOriginal,
       false},
      {"NotesShownWithoutFile",
       Block({.notes = "Исправления диалогов.\nВерсия 2"}),
       kOriginal,
       {},
       {kBackupMade, kFinished},
       kPatched,
       true,
       std::nullopt,
       "Исправления диалогов.\r\nВерсия 2"},
      {"NotesOnlyShownWithoutFile",
       Block({.fingerprints = false, .notes = "Только заметки"}),
       kOneByteChanged,
       {},
       {kBackupMade, kFinished},
       "x" + kPatched.substr(1),
       true,
       std::nullopt,
       "Только заметки"},
      {"FileWinsOverNotes",
       Block({.notes = "из патча"}),
       kOriginal,
       {},
       {kBackupMade, kFinished},
       kPatched,
       true,
       "из файла",
       "из файла"},
  };
}

std::vector<std::string> Texts(const std::vector<MessageBoxInfo>& boxes) {
  std::vector<std::string> texts;
  for (const auto& box : boxes) texts.push_back(box.text);
  return texts;
}

class CheckBlockTest : public testing::TestWithParam<CheckCase>, protected PatchFolders {};

TEST_P(CheckBlockTest, ChoosesAndPatchesOnlyTheRightFile) {
  const CheckCase& c = GetParam();
  PlacePatchProgram(exe_, kPayload + c.behindPayload);
  if (c.marked) WriteFile(exe_, WithBlockMarkText(ReadText(exe_)));
  WriteFile(original_, c.chosen);
  if (c.descriptionFile) WriteFile(exeFolder_ + "\\fix.txt", *c.descriptionFile);

  PatchRun run(exe_, exeFolder_);
  if (c.shown) {
    EXPECT_EQ(run.Form().Description(), *c.shown);
  }
  EXPECT_EQ(run.Form().Status(), kWaiting);
  run.Session().Click(run.Form().backupCheck);
  ASSERT_TRUE(WaitUntil([&] { return IsChecked(run.Form().backupCheck); }));

  ASSERT_TRUE(run.ChooseFile(original_)) << "no open-file dialog";
  const bool taken = !c.applyNotices.empty();
  const std::vector<MessageBoxInfo> chosen = run.Session().DismissNoticesUntil([&] {
    return run.Form().Status() == (taken ? kChosen : kWaiting) &&
           IsWindowEnabled(run.Form().patchButton) == taken;
  });
  EXPECT_EQ(Texts(chosen), c.choiceNotices);
  for (const auto& box : chosen) EXPECT_EQ(box.owner, run.Form().window);
  EXPECT_EQ(run.Form().Status(), taken ? kChosen : kWaiting);
  EXPECT_EQ(IsWindowEnabled(run.Form().patchButton) != FALSE, taken);

  if (c.changedAfterChoice) WriteFile(original_, *c.changedAfterChoice);

  if (taken) {
    const bool asNamed = c.applyNotices.back() == kFinished;
    const std::vector<MessageBoxInfo> applied =
        run.ClickUntilStatus(run.Form().patchButton, asNamed ? kDone : kWaiting);
    EXPECT_EQ(Texts(applied), c.applyNotices);
    EXPECT_FALSE(IsWindowEnabled(run.Form().patchButton));
    // The working copy lives only while an operation runs.
    EXPECT_FALSE(Exists(WorkingCopyFolderOf(run.ProcessId())));
  }
  EXPECT_EQ(run.CloseAndWait(), 0);

  EXPECT_EQ(ReadText(original_), c.result);
  EXPECT_FALSE(Exists(original_ + "_journal"));
  if (c.backupMade) {
    EXPECT_EQ(ReadText(backup_), c.chosen);
  } else {
    EXPECT_FALSE(Exists(backup_));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, CheckBlockTest, testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
