// What stands between the choice and the last write, clicked through as a
// player meets it: the journal that cannot be made, the patch executable
// replaced between the two clicks, the file kept from other writers while
// it is patched, and a journal left by an apply that never finished.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "driver/window_query.h"
#include "host/unique_handle_win32.h"
#include "host/wide_text.h"
#include "patch/check_block.h"
#include "patch/crc32.h"
#include "stub_program.h"
#include "test_files.h"

namespace e2e {
namespace {

const std::string& kOriginal = kSampleOriginal;
const std::string& kPayload = kSamplePayload;
const std::string& kPatched = kSamplePatched;

const std::string kWaiting = "         Статус: ожидание...";
const std::string kChosen = "Статус: файл выбран!";
const std::string kDone = "      Статус: выполнено!";
const std::string kBackupMade = "Создана резервная копия файла: game.dat_backup";
const std::string kFinished = "Операция завершена!";

std::vector<std::string> Texts(const std::vector<MessageBoxInfo>& boxes) {
  std::vector<std::string> texts;
  for (const auto& box : boxes) texts.push_back(box.text);
  return texts;
}

// The block of a patch executable made for kOriginal, with these notes.
std::string BlockFor(const std::string& patched, const std::string& notes = {}) {
  CheckBlock block;
  block.HasFingerprints = true;
  block.Original = FingerprintOf(kOriginal);
  block.Patched = FingerprintOf(patched);
  block.Description = notes;
  return CheckBlockText(block);
}

void PutLittle(std::string& out, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

struct SavedRange {
  uint64_t position;
  std::string bytes;
};

// A complete journal, laid out as docs/rollback-journal.md gives it.
std::string Journal(uint64_t length, const std::vector<SavedRange>& ranges) {
  std::string out = "TSLKJRNL";
  PutLittle(out, 1, 2);
  PutLittle(out, 0, 2);
  PutLittle(out, 0, 4);
  PutLittle(out, length, 8);
  PutLittle(out, ranges.size(), 8);
  for (const SavedRange& range : ranges) {
    PutLittle(out, range.position, 8);
    PutLittle(out, range.bytes.size(), 8);
    out += range.bytes;
  }
  PutLittle(out, Crc32Of(reinterpret_cast<const uint8_t*>(out.data()), out.size()), 4);
  return out;
}

void PutNumber(std::string& out, uint64_t value) {
  for (; value >= 0x80; value >>= 7) out.push_back(static_cast<char>(value | 0x80));
  out.push_back(static_cast<char>(value));
}

// The version-2 journal of kPayload's apply over kOriginal, laid out as
// docs/rollback-journal.md gives it: one write, two ranges (2 to 3 and 16 to
// 31), one checked piece (sector 0) of 18 bytes, so the CRC-32 of what they
// were to receive.
std::string JournalOfTheSampleApply() {
  std::string out = "TSLKJRNL";
  PutLittle(out, 2, 2);
  PutLittle(out, 0, 2);
  PutLittle(out, 512, 4);
  PutLittle(out, kOriginal.size(), 8);
  PutLittle(out, kPatched.size(), 8);
  PutLittle(out, kPatched.size(), 8);
  PutLittle(out, 2, 8);
  PutLittle(out, 0, 4);
  PutNumber(out, 2 * 2 * 2 + 1);  // 2 after 0, a new write
  PutNumber(out, 2);
  out += kOriginal.substr(2, 2);
  PutNumber(out, 12 * 2 * 2);  // 12 after the first one's end, the same write
  PutNumber(out, 16);
  out += kOriginal.substr(16, 16);
  const std::string received = kPatched.substr(2, 2) + kPatched.substr(16, 16);
  PutLittle(out, Crc32Of(reinterpret_cast<const uint8_t*>(received.data()), received.size()), 4);
  PutLittle(out, Crc32Of(reinterpret_cast<const uint8_t*>(out.data()), out.size()), 4);
  return out;
}

class JournalWindowTest : public testing::Test, protected PatchFolders {
 protected:
  // Ticks the backup box and chooses the original; the choice is taken quietly.
  void TickAndChoose(PatchRun& run) {
    run.Session().Click(run.Form().backupCheck);
    ASSERT_TRUE(WaitUntil([&] { return IsChecked(run.Form().backupCheck); }));
    ASSERT_TRUE(run.ChooseFile(original_)) << "no open-file dialog";
    const auto boxes =
        run.Session().DismissNoticesUntil([&] { return run.Form().Status() == kChosen; });
    EXPECT_EQ(Texts(boxes), std::vector<std::string>{});
    ASSERT_EQ(run.Form().Status(), kChosen);
  }

  // A refusal of the apply: its notice alone, the choice gone, the program going on.
  void ExpectRefusedAndGoingOn(PatchRun& run, const std::string& notice) {
    const auto boxes = run.ClickUntilStatus(run.Form().patchButton, kWaiting);
    EXPECT_EQ(Texts(boxes), std::vector<std::string>{notice});
    EXPECT_EQ(run.Form().Status(), kWaiting);
    EXPECT_FALSE(IsWindowEnabled(run.Form().patchButton));
    EXPECT_FALSE(Exists(WorkingCopyFolderOf(run.ProcessId())));
    EXPECT_EQ(run.CloseAndWait(), 0);
  }
};

// The file's folder gone between the clicks: the journal has nowhere to go,
// which the player is told, and nothing else happens.
TEST_F(JournalWindowTest, AFolderRemovedAfterTheChoiceIsToldAndTheProgramGoesOn) {
  WriteFile(original_, kOriginal);
  PlacePatchProgram(exe_, kPayload);
  PatchRun run(exe_, exeFolder_);
  TickAndChoose(run);
  ASSERT_TRUE(DeleteFileW(WideFromUtf8(original_).c_str()));
  ASSERT_TRUE(RemoveDirectoryW(WideFromUtf8(dataFolder_).c_str()));
  ExpectRefusedAndGoingOn(
      run, "Не удалось создать файл game.dat_journal рядом с game.dat.\r\nФайл не изменён.");
  EXPECT_FALSE(Exists(dataFolder_));
}

struct SwapCase {
  const char* name;
  std::string chosenWith;  // what follows the payload of the executable the choice lists
  std::string payloadInstead;  // the executable put in its place
};
void PrintTo(const SwapCase& c, std::ostream* out) {
  *out << c.name;
}

class PatchSwapTest : public testing::TestWithParam<SwapCase>, protected PatchFolders {};

// A running program can be renamed away: another patch executable in its
// place by the time of "Патчить!" changes nothing of what is written. The
// choice read the records from the program itself and keeps them, so the
// ones listed are written, with the backup, and the file is the listed
// patch's result, byte for byte.
TEST_P(PatchSwapTest, AnotherPatchExecutableInItsPlaceLeavesTheListedRecordsToBeWritten) {
  const SwapCase& c = GetParam();
  WriteFile(original_, kOriginal);
  PlacePatchProgram(exe_, kPayload + c.chosenWith);
  PatchRun run(exe_, exeFolder_);
  run.Session().Click(run.Form().backupCheck);
  ASSERT_TRUE(WaitUntil([&] { return IsChecked(run.Form().backupCheck); }));
  ASSERT_TRUE(run.ChooseFile(original_));
  ASSERT_TRUE(WaitUntil([&] { return run.Form().Status() == kChosen; }));

  ASSERT_TRUE(MoveFileW(WideFromUtf8(exe_).c_str(), WideFromUtf8(exeFolder_ + "\\old.exe").c_str()));
  PlacePatchProgram(exe_, c.payloadInstead);

  const auto boxes = run.ClickUntilStatus(run.Form().patchButton, kDone);
  EXPECT_EQ(Texts(boxes), (std::vector<std::string>{kBackupMade, kFinished}));
  EXPECT_FALSE(IsWindowEnabled(run.Form().patchButton));
  EXPECT_EQ(run.CloseAndWait(), 0);
  EXPECT_EQ(ReadText(original_), kPatched);
  EXPECT_EQ(ReadText(backup_), kOriginal);
  EXPECT_FALSE(Exists(original_ + "_journal"));
}

std::vector<SwapCase> SwapCases() {
  return {
      {"ToOneWithoutABlock", BlockFor(kPatched), kPayload},
      {"ToOneWithAnotherBlock", BlockFor(kPatched), kPayload + BlockFor(kPatched, "другие заметки")},
      {"ToOneWithOtherRecords", BlockFor(kPatched), IpsPayload().Data(0, "other").Bytes()},
  };
}

INSTANTIATE_TEST_SUITE_P(Swaps, PatchSwapTest, testing::ValuesIn(SwapCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// With a check block the file is the program's alone to write from the check
// to the last write: while the backup's notice is up, another program can
// read it but not open it for writing, and the patch lands whole.
TEST_F(JournalWindowTest, NoOtherProgramWritesAFingerprintedFileWhileItIsPatched) {
  WriteFile(original_, kOriginal);
  PlacePatchProgram(exe_, kPayload + BlockFor(kPatched));
  PatchRun run(exe_, exeFolder_);
  TickAndChoose(run);
  run.Session().Click(run.Form().patchButton);
  const auto box = WaitForMessageBox(run.ProcessId());
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->text, kBackupMade);

  const std::wstring path = WideFromUtf8(original_);
  KernelHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  const DWORD refusal = GetLastError();
  EXPECT_FALSE(writer.IsValid());
  EXPECT_EQ(refusal, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  KernelHandle reader(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_TRUE(reader.IsValid());
  reader.Reset();

  ASSERT_TRUE(DismissMessageBox(*box));
  const auto rest =
      run.Session().DismissNoticesUntil([&] { return run.Form().Status() == kDone; });
  EXPECT_EQ(Texts(rest), std::vector<std::string>{kFinished});
  EXPECT_EQ(run.CloseAndWait(), 0);
  EXPECT_EQ(ReadText(original_), kPatched);
  EXPECT_EQ(ReadText(backup_), kOriginal);
}

// A journal left by an apply that was cut off after some of its writes:
// choosing the file plays it back, says so, and the choice goes on. The
// file as found is the patched one, which the block would have refused as
// already patched had it been looked at first.
TEST_F(JournalWindowTest, AJournalLeftBesideTheFileIsPlayedBackWhenItIsChosen) {
  WriteFile(original_, kPatched);
  const std::string journal = original_ + "_journal";
  WriteFile(journal, Journal(kOriginal.size(), {{2, kOriginal.substr(2, 2)},
                                                {16, kOriginal.substr(16, 16)}}));
  PlacePatchProgram(exe_, kPayload + BlockFor(kPatched));
  PatchRun run(exe_, exeFolder_);
  ASSERT_TRUE(run.ChooseFile(original_));
  const auto boxes =
      run.Session().DismissNoticesUntil([&] { return run.Form().Status() == kChosen; });
  EXPECT_EQ(Texts(boxes),
            std::vector<std::string>{"Прошлая установка патча в файл game.dat была прервана.\r\n"
                                     "Файл возвращён в прежнее состояние."});
  EXPECT_TRUE(IsWindowEnabled(run.Form().patchButton));
  EXPECT_EQ(ReadText(original_), kOriginal);
  EXPECT_FALSE(Exists(journal));

  const auto applied = run.ClickUntilStatus(run.Form().patchButton, kDone);
  EXPECT_EQ(Texts(applied), std::vector<std::string>{kFinished});
  EXPECT_EQ(run.CloseAndWait(), 0);
  EXPECT_EQ(ReadText(original_), kPatched);
  EXPECT_FALSE(Exists(journal));
}

// A journal left by an apply cut off after its writes, then the file
// replaced by another copy (a fresh download, say): the journal is not
// played back over it. It goes, nothing is written, the player is told, and
// the choice goes on with the file as it stands.
TEST_F(JournalWindowTest, AJournalIsNotPlayedBackOverAFileReplacedSince) {
  std::string download = kOriginal;
  for (char& c : download) c = static_cast<char>(c ^ 0x20);
  for (const bool newFile : {true, false}) {
    SCOPED_TRACE(newFile ? "a new file under the same name" : "the same file rewritten");
    WriteFile(original_, kPatched);
    const std::string journal = original_ + "_journal";
    WriteFile(journal, JournalOfTheSampleApply());
    if (newFile) ASSERT_TRUE(DeleteFileW(WideFromUtf8(original_).c_str()));
    WriteFile(original_, download);
    PlacePatchProgram(exe_, kPayload);
    PatchRun run(exe_, exeFolder_);
    ASSERT_TRUE(run.ChooseFile(original_));
    const auto boxes =
        run.Session().DismissNoticesUntil([&] { return run.Form().Status() == kChosen; });
    EXPECT_EQ(Texts(boxes), std::vector<std::string>{
                                "Прошлая установка патча в файл game.dat была прервана, но с "
                                "тех пор файл изменился.\r\nФайл оставлен как есть."});
    EXPECT_TRUE(IsWindowEnabled(run.Form().patchButton));
    EXPECT_EQ(ReadText(original_), download);
    EXPECT_FALSE(Exists(journal));
    EXPECT_EQ(run.CloseAndWait(), 0);
  }
}

// The same journal over the file its apply left is played back.
TEST_F(JournalWindowTest, AVersion2JournalIsPlayedBackOverTheFileItsApplyLeft) {
  WriteFile(original_, kPatched);
  const std::string journal = original_ + "_journal";
  WriteFile(journal, JournalOfTheSampleApply());
  PlacePatchProgram(exe_, kPayload);
  PatchRun run(exe_, exeFolder_);
  ASSERT_TRUE(run.ChooseFile(original_));
  const auto boxes =
      run.Session().DismissNoticesUntil([&] { return run.Form().Status() == kChosen; });
  EXPECT_EQ(Texts(boxes),
            std::vector<std::string>{"Прошлая установка патча в файл game.dat была прервана.\r\n"
                                     "Файл возвращён в прежнее состояние."});
  EXPECT_EQ(ReadText(original_), kOriginal);
  EXPECT_FALSE(Exists(journal));
  EXPECT_EQ(run.CloseAndWait(), 0);
}

// A file of the player's under the journal's name stays as it is, and the
// choice says what to do.
TEST_F(JournalWindowTest, AFileOfThePlayersUnderTheJournalsNameIsLeftAlone) {
  WriteFile(original_, kOriginal);
  const std::string notes = original_ + "_journal";
  std::string text;
  while (text.size() < 4096) text += "Заметки об игре: что найдено, где сохранено.\r\n";
  WriteFile(notes, text);
  PlacePatchProgram(exe_, kPayload);
  PatchRun run(exe_, exeFolder_);
  ASSERT_TRUE(run.ChooseFile(original_));
  const auto box = WaitForMessageBox(run.ProcessId());
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->text,
            "Рядом с game.dat уже есть файл game.dat_journal, созданный не патчем.\r\n"
            "Переименуйте его и выберите файл снова.");
  ASSERT_TRUE(DismissMessageBox(*box));
  EXPECT_TRUE(WaitUntil([&] { return run.Form().Status() == kWaiting; }));
  EXPECT_FALSE(IsWindowEnabled(run.Form().patchButton));
  EXPECT_EQ(ReadText(notes), text);
  EXPECT_EQ(ReadText(original_), kOriginal);
  EXPECT_EQ(run.CloseAndWait(), 0);
}

// A journal that has become read-only (a folder's files all marked so, say)
// is played back and removed all the same: left there, every later choice
// would play it back again and every apply would find its name taken.
TEST_F(JournalWindowTest, AReadOnlyJournalIsPlayedBackAndRemoved) {
  WriteFile(original_, kPatched);
  const std::string journal = original_ + "_journal";
  WriteFile(journal, Journal(kOriginal.size(), {{2, kOriginal.substr(2, 2)},
                                                {16, kOriginal.substr(16, 16)}}));
  ASSERT_TRUE(MarkReadOnly(journal));
  PlacePatchProgram(exe_, kPayload);
  PatchRun run(exe_, exeFolder_);
  ASSERT_TRUE(run.ChooseFile(original_));
  const auto boxes =
      run.Session().DismissNoticesUntil([&] { return run.Form().Status() == kChosen; });
  EXPECT_EQ(Texts(boxes),
            std::vector<std::string>{"Прошлая установка патча в файл game.dat была прервана.\r\n"
                                     "Файл возвращён в прежнее состояние."});
  EXPECT_EQ(ReadText(original_), kOriginal);
  EXPECT_FALSE(Exists(journal));

  const auto applied = run.ClickUntilStatus(run.Form().patchButton, kDone);
  EXPECT_EQ(Texts(applied), std::vector<std::string>{kFinished});
  EXPECT_EQ(run.CloseAndWait(), 0);
  EXPECT_EQ(ReadText(original_), kPatched);
}

// A file named by its short (8.3) name, as an old shortcut passes it, finds
// the journal its long name left: otherwise that journal would stay to be
// played back over a later apply's writes.
TEST_F(JournalWindowTest, AFileNamedByItsShortNameFindsItsJournal) {
  const std::string original = dataFolder_ + "\\данные игры.dat";
  WriteFile(original, kPatched);
  WriteFile(original + "_journal", Journal(kOriginal.size(), {{2, kOriginal.substr(2, 2)},
                                                              {16, kOriginal.substr(16, 16)}}));
  wchar_t shortName[MAX_PATH];
  const DWORD length =
      GetShortPathNameW(WideFromUtf8(original).c_str(), shortName, std::size(shortName));
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, std::size(shortName));
  const std::string given = Utf8FromWide(std::wstring_view(shortName, length));
  ASSERT_NE(given, original);
  PlacePatchProgram(exe_, kPayload);
  PatchRun run(exe_, exeFolder_, "\"" + given + "\"");
  const auto box = WaitForMessageBox(run.ProcessId());
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->text,
            "Прошлая установка патча в файл данные игры.dat была прервана.\r\n"
            "Файл возвращён в прежнее состояние.");
  ASSERT_TRUE(DismissMessageBox(*box));
  EXPECT_TRUE(WaitUntil([&] { return run.Form().Status() == kChosen; }));
  EXPECT_EQ(ReadText(original), kOriginal);
  EXPECT_FALSE(Exists(original + "_journal"));
  EXPECT_EQ(run.CloseAndWait(), 0);
}

// The journal itself named as the file to patch (here on the command line)
// is no original: were it patched, the apply it records could never be
// played back. It is refused and left whole, and the file's next choice
// still plays it back.
TEST_F(JournalWindowTest, AJournalNamedAsTheFileIsRefusedAndStaysForTheFile) {
  WriteFile(original_, kPatched);
  const std::string journal = original_ + "_journal";
  const std::string saved = Journal(kOriginal.size(), {{2, kOriginal.substr(2, 2)},
                                                       {16, kOriginal.substr(16, 16)}});
  WriteFile(journal, saved);
  PlacePatchProgram(exe_, kPayload);
  PatchRun run(exe_, exeFolder_, "\"" + journal + "\"");
  const auto box = WaitForMessageBox(run.ProcessId());
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->text, "Выберите оригинальный файл!");
  ASSERT_TRUE(DismissMessageBox(*box));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowEnabled(run.Form().patchButton); }));
  EXPECT_EQ(run.Form().Status(), kWaiting);
  EXPECT_EQ(ReadText(journal), saved);

  ASSERT_TRUE(run.ChooseFile(original_));
  const auto boxes =
      run.Session().DismissNoticesUntil([&] { return run.Form().Status() == kChosen; });
  EXPECT_EQ(Texts(boxes),
            std::vector<std::string>{"Прошлая установка патча в файл game.dat была прервана.\r\n"
                                     "Файл возвращён в прежнее состояние."});
  EXPECT_EQ(ReadText(original_), kOriginal);
  EXPECT_FALSE(Exists(journal));
  EXPECT_EQ(run.CloseAndWait(), 0);
}

}  // namespace
}  // namespace e2e
