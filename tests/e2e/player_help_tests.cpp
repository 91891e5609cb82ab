// A patch executable whose check block names its originals and knows the
// way back, clicked through as a player does it: the dialog offers the file
// the patch is for, a file that fits nothing is told by name, the read-only
// attribute, missing rights and another program holding the file are got
// past or told, an already patched file gets its original back, and one
// executable serves several releases of a file and copies with a copier's
// header in front or without the original's. Each program start takes
// several cases in a row; after each, the data folder is compared name by
// name and byte by byte, and the working copy must be gone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/dialogs.h"
#include "driver/window_query.h"
#include "error_report_check.h"
#include "host/wide_text.h"
#include "pair_blocks.h"
#include "stub_program.h"
#include "test_files.h"

namespace e2e {
namespace {

// The status line reads this from the click until the operation has ended:
// every operation sets the status last.
const std::string kUnderWay = "(under way)";

const std::vector<std::string> kTaken = {"button on", "status Статус: файл выбран!"};
const std::vector<std::string> kNothingChosen = {"button off",
                                                 "status          Статус: ожидание..."};
const std::vector<std::string> kCompleted = {"notice Операция завершена!", "button off",
                                             "status       Статус: выполнено!"};
const std::string kReadOnlyAsk =
    "ask Файл game.dat доступен только для чтения.\r\nСнять этот атрибут и продолжить?";
const std::string kNoRights = "notice Нет прав на запись в файл game.dat.";
const std::string kHeld =
    "notice Файл game.dat открыт другой программой.\r\nЗакройте её (например, игру) и выберите "
    "файл снова.";
const std::string kRestoreAsk = "ask Этот файл уже пропатчен!\r\nВернуть оригинал?";
const std::string kRestored = "notice Оригинал восстановлен.";

const std::string& kOriginal = kSampleOriginal;
const std::string& kPatched = kSamplePatched;

std::vector<std::string> Then(std::vector<std::string> log, const std::vector<std::string>& more) {
  log.insert(log.end(), more.begin(), more.end());
  return log;
}

std::string Overwritten(std::string bytes, size_t at, const std::string& with) {
  if (bytes.size() < at + with.size()) bytes.resize(at + with.size(), '\0');
  bytes.replace(at, with.size(), with);
  return bytes;
}

PairBytes Pair(const std::string& name, const std::string& original, const std::string& patched,
               const std::string& patch, bool undo = true) {
  return PairBytes{name, BytesOf(original), BytesOf(patched), BytesOf(patch), undo};
}

std::string PayloadText(const PairBytes& first, const std::vector<PairBytes>& further = {}) {
  return TextOf(PayloadWithBlock(first, further));
}

std::string Mismatch(const std::vector<std::pair<std::string, std::string>>& expected,
                     const std::string& chosenName, const std::string& chosen) {
  std::vector<std::pair<std::string, Bytes>> originals;
  for (const auto& [name, bytes] : expected) originals.emplace_back(name, BytesOf(bytes));
  return "notice " + MismatchNotice(originals, chosenName, chosen);
}

bool IsReadOnlyFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

using Content = std::map<std::string, std::string>;

Content ContentOf(const std::string& folder) {
  Content content;
  for (const std::string& name : FolderEntries(folder)) {
    content[name] = ReadText(folder + "\\" + name);
  }
  return content;
}

// What the open-file dialog showed.
struct DialogView {
  std::vector<std::string> fileTypes;
  std::string fileName;
};

// One start of a patch executable, driven step by step. Each step returns
// what the player saw: "ask TEXT" or "notice TEXT" for every box in the
// order they came, then "button on|off" and "status TEXT" as they stand at
// its end.
class Player {
 public:
  Player(const std::string& exe, const std::string& currentDirectory)
      : run_(exe, currentDirectory) {}

  // "Выбрать файл" with this path typed into the dialog (accepted as the
  // program filled it when empty); each question answered with the next of
  // answers.
  std::vector<std::string> Choose(const std::string& path, std::vector<bool> answers = {}) {
    return Step(
        [&] {
          const HWND dialog = ShowDialog();
          return dialog != nullptr &&
                 (path.empty() ? AcceptOpenFileDialog(dialog) : AnswerOpenFileDialog(dialog, path));
        },
        std::move(answers));
  }
  // "Выбрать файл", the dialog cancelled: the notices that follow.
  std::vector<std::string> Cancel() {
    const HWND dialog = ShowDialog();
    if (dialog == nullptr || !CancelOpenFileDialog(dialog)) return {"no dialog"};
    std::vector<std::string> log;
    if (const auto box = WaitForMessageBox(run_.ProcessId())) {
      log.push_back("notice " + box->text);
      DismissMessageBox(*box);
    }
    return log;
  }
  std::vector<std::string> Apply(std::vector<bool> answers = {}) {
    return Step(
        [&] {
          run_.Session().Click(run_.Form().patchButton);
          return true;
        },
        std::move(answers));
  }
  void TickBackup() {
    run_.Session().Click(run_.Form().backupCheck);
    ASSERT_TRUE(WaitUntil([&] { return IsChecked(run_.Form().backupCheck); }));
  }

  const DialogView& Dialog() const { return dialog_; }
  PatchRun& Run() { return run_; }
  bool WorkingCopyGone() const { return !Exists(WorkingCopyFolderOf(run_.ProcessId())); }
  int64_t Close() { return run_.CloseAndWait(); }

 private:
  HWND ShowDialog() {
    run_.Session().Click(run_.Form().chooseButton);
    const HWND dialog = WaitForOpenFileDialog(run_.ProcessId());
    if (dialog != nullptr) dialog_ = {FileTypeLabels(dialog), FileNameFieldText(dialog)};
    return dialog;
  }

  std::vector<std::string> Step(const std::function<bool()>& act, std::vector<bool> answers) {
    const std::wstring underWay = WideFromUtf8(kUnderWay);
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(run_.Form().statusLabel, WM_SETTEXT, 0,
                        reinterpret_cast<LPARAM>(underWay.c_str()), SMTO_ABORTIFHUNG, 5000,
                        &ignored);
    if (!act()) return {"no dialog"};
    std::vector<std::string> log;
    size_t answered = 0;
    const bool ended = WaitUntil([&] {
      if (const auto box = FindMessageBox(run_.ProcessId())) {
        EXPECT_EQ(box->owner, run_.Form().window) << box->text;
        if (IsQuestion(*box)) {
          log.push_back("ask " + box->text);
          const bool yes = answered < answers.size() && answers[answered];
          ++answered;
          AnswerMessageBox(*box, yes);
        } else {
          log.push_back("notice " + box->text);
          DismissMessageBox(*box);
        }
        return false;
      }
      return run_.Form().Status() != kUnderWay;
    });
    EXPECT_TRUE(ended) << "the operation did not end";
    EXPECT_EQ(answered, answers.size()) << "questions asked";
    log.push_back(IsWindowEnabled(run_.Form().patchButton) ? "button on" : "button off");
    log.push_back("status " + run_.Form().Status());
    return log;
  }

  PatchRun run_;
  DialogView dialog_;
};

class PlayerHelpTest : public testing::Test, protected PatchFolders {
 protected:
  // The data folder as it must be, and the working copy gone.
  void ExpectLeft(const Player& player, const Content& content) {
    EXPECT_EQ(ContentOf(dataFolder_), content);
    EXPECT_TRUE(player.WorkingCopyGone());
  }

  const PairBytes game_ = Pair("game.dat", kOriginal, kPatched, kSamplePayload);
};

// Started in the data folder: the dialog offers game.dat there once it is;
// then a wrong file, the read-only attribute, a file held open and the way
// back, one after the other in the same run.
TEST_F(PlayerHelpTest, OneRunMeetsEachObstacleAndTheWayBack) {
  PlacePatchProgram(exe_, PayloadText(game_));
  Player player(exe_, dataFolder_);
  const std::vector<std::string> kFileTypes = {"game.dat", "Any file (*.*)"};

  {
    SCOPED_TRACE("game.dat not there");
    EXPECT_EQ(player.Cancel(), std::vector<std::string>{"notice Выберите оригинальный файл!"});
    EXPECT_EQ(player.Dialog().fileTypes, kFileTypes);
    EXPECT_EQ(player.Dialog().fileName, "");
  }
  {
    SCOPED_TRACE("game.dat there, taken as the dialog offers it");
    WriteFile(original_, kOriginal);
    EXPECT_EQ(player.Choose(""), kTaken);
    EXPECT_EQ(player.Dialog().fileTypes, kFileTypes);
    EXPECT_EQ(player.Dialog().fileName, "game.dat");
    EXPECT_EQ(player.Apply(), kCompleted);
    ExpectLeft(player, {{"game.dat", kPatched}});
  }
  {
    SCOPED_TRACE("another file");
    const std::string level(kOriginal.size(), 'L');
    WriteFile(dataFolder_ + "\\LEVEL.DAT", level);
    EXPECT_EQ(player.Choose(dataFolder_ + "\\LEVEL.DAT"),
              Then({Mismatch({{"game.dat", kOriginal}}, "LEVEL.DAT", level)}, kNothingChosen));
    ExpectLeft(player, {{"game.dat", kPatched}, {"LEVEL.DAT", level}});
    RemoveIfPresent(dataFolder_ + "\\LEVEL.DAT");
  }
  {
    SCOPED_TRACE("read-only, left so");
    WriteFile(original_, kOriginal);
    ASSERT_TRUE(MarkReadOnly(original_));
    EXPECT_EQ(player.Choose(original_, {false}), Then({kReadOnlyAsk}, kNothingChosen));
    EXPECT_TRUE(IsReadOnlyFile(original_));
    ExpectLeft(player, {{"game.dat", kOriginal}});
  }
  {
    SCOPED_TRACE("read-only, cleared");
    EXPECT_EQ(player.Choose(original_, {true}), Then({kReadOnlyAsk}, kTaken));
    EXPECT_FALSE(IsReadOnlyFile(original_));
    EXPECT_EQ(player.Apply(), kCompleted);
    ExpectLeft(player, {{"game.dat", kPatched}});
  }
  {
    SCOPED_TRACE("held without sharing");
    WriteFile(original_, kOriginal);
    {
      UnsharedHold hold(original_);
      ASSERT_TRUE(hold.held());
      EXPECT_EQ(player.Choose(original_), Then({kHeld}, kNothingChosen));
    }
    ExpectLeft(player, {{"game.dat", kOriginal}});
  }
  {
    SCOPED_TRACE("already patched, a backup that is not the original");
    const std::string other = Overwritten(kOriginal, 0, "other");
    WriteFile(original_, kPatched);
    WriteFile(backup_, other);
    EXPECT_EQ(player.Choose(original_, {true}), Then({kRestoreAsk, kRestored}, kTaken));
    ExpectLeft(player, {{"game.dat", kOriginal}, {"game.dat_backup", other}});
    RemoveIfPresent(backup_);
  }
  {
    SCOPED_TRACE("already patched, no backup: No, then Yes");
    WriteFile(original_, kPatched);
    EXPECT_EQ(player.Choose(original_, {false}), Then({kRestoreAsk}, kNothingChosen));
    ExpectLeft(player, {{"game.dat", kPatched}});
    EXPECT_EQ(player.Choose(original_, {true}), Then({kRestoreAsk, kRestored}, kTaken));
    ExpectLeft(player, {{"game.dat", kOriginal}});
  }
  EXPECT_EQ(player.Close(), 0);
}

// Without undo data only a backup that is the original leads back.
TEST_F(PlayerHelpTest, WithoutUndoDataOnlyAMatchingBackupLeadsBack) {
  PairBytes game = game_;
  game.undo = false;
  PlacePatchProgram(exe_, PayloadText(game));
  Player player(exe_, exeFolder_);
  WriteFile(original_, kPatched);
  WriteFile(backup_, kOriginal);
  EXPECT_EQ(player.Choose(original_, {true}), Then({kRestoreAsk, kRestored}, kTaken));
  ExpectLeft(player, {{"game.dat", kOriginal}, {"game.dat_backup", kOriginal}});
  EXPECT_EQ(player.Apply(), kCompleted);
  ExpectLeft(player, {{"game.dat", kPatched}, {"game.dat_backup", kOriginal}});

  RemoveIfPresent(backup_);
  EXPECT_EQ(player.Choose(original_), Then({"notice Этот файл уже пропатчен!"}, kNothingChosen));
  ExpectLeft(player, {{"game.dat", kPatched}});
  EXPECT_EQ(player.Close(), 0);
}

TEST_F(PlayerHelpTest, EachReleaseTakesItsOwnPatch) {
  const std::string second(48, 's');
  const std::string third(40, 't');
  const std::vector<PairBytes> releases = {
      game_,
      Pair("game.dat", second, Overwritten(second, 4, std::string(9, '9')) + "++",
           IpsPayload().Run(4, 9, '9').Data(48, "++").Bytes()),
      // Cut short: the result is shorter than the original.
      Pair("game.dat", third, "T" + third.substr(1, 24), IpsPayload().Data(0, "T").Bytes()),
  };
  PlacePatchProgram(exe_, PayloadText(releases[0], {releases[1], releases[2]}));
  Player player(exe_, exeFolder_);
  player.TickBackup();
  std::vector<std::pair<std::string, std::string>> expected;
  for (size_t i = 0; i < releases.size(); ++i) {
    SCOPED_TRACE("release " + std::to_string(i + 1));
    const std::string original = TextOf(releases[i].original);
    const std::string patched = TextOf(releases[i].patched);
    expected.emplace_back("game.dat", original);
    WriteFile(original_, original);
    RemoveIfPresent(backup_);
    EXPECT_EQ(player.Choose(original_), kTaken);
    EXPECT_EQ(player.Apply(),
              Then({"notice Создана резервная копия файла: game.dat_backup"}, kCompleted));
    ExpectLeft(player, {{"game.dat", patched}, {"game.dat_backup", original}});
  }
  RemoveIfPresent(backup_);
  const std::string none(60, 'n');
  WriteFile(original_, none);
  EXPECT_EQ(player.Choose(original_), Then({Mismatch(expected, "game.dat", none)}, kNothingChosen));
  ExpectLeft(player, {{"game.dat", none}});
  EXPECT_EQ(player.Close(), 0);
}

TEST_F(PlayerHelpTest, ACopierHeaderInFrontOrMissingIsTakenIntoAccount) {
  std::string header(512, '\0');
  for (size_t i = 0; i < header.size(); ++i) header[i] = static_cast<char>(i * 5 + 1);
  const std::string rom(64, 'r');
  PairBytes headered = Pair("game.smc", header + rom, header + Overwritten(rom, 8, "HEAD"),
                            IpsPayload().Data(512 + 8, "HEAD").Bytes());
  headered.header = 512;
  const PairBytes plain = Pair("game.sfc", kOriginal, kPatched, kSamplePayload);
  PlacePatchProgram(exe_, PayloadText(plain, {headered}));
  Player player(exe_, exeFolder_);
  const std::string smc = dataFolder_ + "\\game.smc";
  const std::string sfc = dataFolder_ + "\\game.sfc";
  const std::string ownHeader(512, 'h');

  {
    SCOPED_TRACE("a header in front of the headerless original");
    WriteFile(smc, ownHeader + kOriginal);
    EXPECT_EQ(player.Choose(smc),
              Then({"notice В файле game.smc есть заголовок (512 байт): патч будет применён с "
                    "его учётом."},
                   kTaken));
    EXPECT_EQ(player.Apply(), kCompleted);
    ExpectLeft(player, {{"game.smc", ownHeader + kPatched}});
    RemoveIfPresent(smc);
  }
  {
    SCOPED_TRACE("the headered original without its header");
    WriteFile(sfc, rom);
    EXPECT_EQ(player.Choose(sfc),
              Then({"notice В файле game.sfc нет заголовка (512 байт): патч будет применён с "
                    "его учётом."},
                   kTaken));
    EXPECT_EQ(player.Apply(), kCompleted);
    ExpectLeft(player, {{"game.sfc", Overwritten(rom, 8, "HEAD")}});
  }
  {
    SCOPED_TRACE("512 bytes longer, not the original");
    const std::string longer = ownHeader + Overwritten(kOriginal, 0, "?");
    WriteFile(smc, longer);
    EXPECT_EQ(
        player.Choose(smc),
        Then({Mismatch({{"game.sfc", kOriginal}, {"game.smc", header + rom}}, "game.smc", longer)},
             kNothingChosen));
    ExpectLeft(player, {{"game.sfc", Overwritten(rom, 8, "HEAD")}, {"game.smc", longer}});
  }
  EXPECT_EQ(player.Close(), 0);
}

// A Unix file of another owner, which the Wine user may read but not write
// and which is not read-only: player_help_test.sh makes one as root and
// names it in TESSELK_E2E_FOREIGN_FILE. Wine runs every process with an
// elevated token, so the offer to start again as administrator never comes:
// only the plain notice.
TEST_F(PlayerHelpTest, AFileOfAnotherOwnerIsToldWithoutRights) {
  const char* foreign = std::getenv("TESSELK_E2E_FOREIGN_FILE");
  if (foreign == nullptr || *foreign == '\0') {
    GTEST_SKIP() << "no file of another owner (player_help_test.sh makes one as root)";
  }
  const std::string path = foreign;
  const std::string content = ReadText(path);
  ASSERT_GE(content.size(), 8u) << path;
  ASSERT_FALSE(IsReadOnlyFile(path));
  const PairBytes pair = Pair("game.dat", content, Overwritten(content, 0, "patched!"),
                              IpsPayload().Data(0, "patched!").Bytes());
  PlacePatchProgram(exe_, PayloadText(pair));
  Player player(exe_, exeFolder_);
  EXPECT_EQ(player.Choose(path), Then({kNoRights}, kNothingChosen));
  EXPECT_EQ(ReadText(path), content);
  EXPECT_TRUE(player.WorkingCopyGone());
  EXPECT_EQ(player.Close(), 0);
}

// Without a block nothing changes: a read-only file still ends the program
// with the error report, and stays as it was.
TEST_F(PlayerHelpTest, WithoutABlockAReadOnlyFileStillEndsInTheReport) {
  PlacePatchProgram(exe_, kSamplePayload);
  WriteFile(original_, kOriginal);
  ASSERT_TRUE(MarkReadOnly(original_));
  PatchRun run(exe_, exeFolder_);
  ASSERT_TRUE(run.ChooseFile(original_));
  ExpectErrorReport(run.Session(), exe_, "File access denied");
  EXPECT_EQ(ReadText(original_), kOriginal);
  EXPECT_EQ(ContentOf(dataFolder_), (Content{{"game.dat", kOriginal}}));
}

}  // namespace
}  // namespace e2e
