// What stands between the player and writing the chosen file, met when it is
// chosen (opened as the apply will open it), before a journal is played back
// and before a restore writes: the read-only attribute, no right to write,
// another program holding it. Each is told with the file's name and, where
// there is one, a way past.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "block_fixture.h"
#include "host/byte_file.h"
#include "patch/journal.h"
#include "patch/operations.h"
#include "written_bytes.h"

#ifdef _WIN32
#include <windows.h>

#include "host/file_handle.h"
#include "host/wide_text.h"
#endif

namespace {

using ObstacleTest = BlockTest;

const std::string kReadOnlyAsk =
    "ask Файл game.dat доступен только для чтения.\r\nСнять этот атрибут и продолжить?";
const std::string kNoRightsAsk =
    "ask Нет прав на запись в файл game.dat.\r\nЗапустить патч от имени администратора?";
const std::string kNoRights = "notice Нет прав на запись в файл game.dat.";
const std::string kHeld =
    "notice Файл game.dat открыт другой программой.\r\nЗакройте её (например, игру) и выберите "
    "файл снова.";
const std::string kRecovered =
    "notice Прошлая установка патча в файл game.dat была прервана.\r\nФайл возвращён в прежнее "
    "состояние.";
const std::string kChooseFirst = "notice Выберите оригинальный файл!";

std::vector<std::string> Then(std::vector<std::string> log, const std::vector<std::string>& more) {
  log.insert(log.end(), more.begin(), more.end());
  return log;
}

#ifdef _WIN32
// Another program that reads the file and lets others only read it too, as
// a running game may hold its data.
class ReadingHold {
 public:
  explicit ReadingHold(const std::string& path)
      : file_(CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  bool Held() const { return file_.IsValid(); }

 private:
  FileHandle file_;
};
#endif

// A journal beside the file as an apply cut short leaves it: the file's
// bytes saved, then the file written over with written.
void LeaveJournal(const std::string& path, const Bytes& written) {
  ByteFile file;
  file.BindName(path);
  file.OpenExisting();
  Journal journal(path);
  ASSERT_TRUE(journal.Create());
  const List<ByteRange> ranges = {ByteRange{0, file.FileSize()}};
  BytesWritten bytes(written, ranges);
  journal.Save(file, ranges, written.size(), bytes);
  file.SeekTo(0);
  file.WriteExact(written.data(), static_cast<uint32_t>(written.size()));
  file.CloseByteFile();
}

TEST_F(ObstacleTest, ReadOnlyOrHeldIsToldAtTheChoiceWithAWayPast) {
  const PairBytes game = GamePair();
  UseBlock(PayloadWithBlock(game));
  enum class Obstacle { ReadOnly, HeldUnshared, HeldForReading };
  struct Case {
    const char* name;
    Obstacle obstacle;
    std::vector<bool> answers;
    std::vector<std::string> log;
  } cases[] = {
      {"read-only, cleared", Obstacle::ReadOnly, {true}, Then({kReadOnlyAsk}, kTaken)},
      {"read-only, left", Obstacle::ReadOnly, {false}, Then({kReadOnlyAsk}, kNothingChosen)},
#ifdef _WIN32
      {"held without sharing", Obstacle::HeldUnshared, {}, Then({kHeld}, kNothingChosen)},
      {"held by a reader", Obstacle::HeldForReading, {}, Then({kHeld}, kNothingChosen)},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    const std::string path = folder.Write("game.dat", game.original);
    for (bool yes : c.answers) window_.WillAnswerYesNo(yes);
    {
#ifdef _WIN32
      std::optional<UnsharedHold> unshared;
      std::optional<ReadingHold> reading;
      if (c.obstacle == Obstacle::HeldUnshared) {
        ASSERT_TRUE(unshared.emplace(path).held());
      }
      if (c.obstacle == Obstacle::HeldForReading) {
        ASSERT_TRUE(reading.emplace(path).Held());
      }
#endif
      if (c.obstacle == Obstacle::ReadOnly) {
        ASSERT_TRUE(MarkReadOnly(path));
      }
      EXPECT_EQ(ChooseLogged(path), c.log);
    }
    const bool taken = c.log.back() == kChosenStatus;
    EXPECT_EQ(session_.FileChosen(), taken);
    EXPECT_EQ(IsMarkedReadOnly(path), c.obstacle == Obstacle::ReadOnly && !taken);
    EXPECT_EQ(ApplyLogged(), taken ? kCompleted : std::vector<std::string>{kChooseFirst});
    ExpectLeft(folder, {{"game.dat", taken ? game.patched : game.original}});
    ClearReadOnly(path);
  }
}

// No right to write: unless the program runs as administrator already, it
// offers to start again as one; the seam logs "restart PATH".
TEST_F(ObstacleTest, NoRightToWriteOffersToStartAgainAsAdministrator) {
  const PairBytes game = GamePair();
  UseBlock(PayloadWithBlock(game));
  struct Seam {
    const char* name;
    bool elevated;
    std::vector<bool> answers;
    bool restarts;
    std::vector<std::string> log;  // "restart" stands for "restart PATH"
  } seams[] = {
      {"Yes, started again", false, {true}, true, Then({kNoRightsAsk, "restart"}, kNothingChosen)},
      {"Yes, refused",
       false,
       {true},
       false,
       Then({kNoRightsAsk, "restart", kNoRights}, kNothingChosen)},
      {"No", false, {false}, true, Then({kNoRightsAsk, kNoRights}, kNothingChosen)},
      {"administrator already", true, {}, true, Then({kNoRights}, kNothingChosen)},
  };
  // A folder in the file's place may not be opened by anybody; a file
  // barred from writing may be read and identified first.
  enum class Denial { FolderInPlace, WriteBarred };
  std::vector<Denial> denials = {Denial::FolderInPlace};
#ifdef __linux__
  {
    TestFolder probe;
    const std::string path = probe.Write("probe", "x");
    if (WriteBarred(path).Held()) denials.push_back(Denial::WriteBarred);
  }
#endif
  for (const Denial denial : denials) {
    for (const Seam& seam : seams) {
      SCOPED_TRACE(std::string(denial == Denial::FolderInPlace ? "folder: " : "barred: ") +
                   seam.name);
      TestFolder folder;
      const std::string path = folder.Path("game.dat");
      if (denial == Denial::FolderInPlace) {
        ASSERT_TRUE(MakeFolder(path));
      } else {
        WriteFile(path, game.original);
      }
#ifdef __linux__
      std::optional<WriteBarred> barred;
      if (denial == Denial::WriteBarred) {
        ASSERT_TRUE(barred.emplace(path).Held());
      }
#endif
      window_.SetElevated(seam.elevated);
      window_.WillRestart(seam.restarts);
      for (bool yes : seam.answers) window_.WillAnswerYesNo(yes);
      std::vector<std::string> log = seam.log;
      for (std::string& entry : log) {
        if (entry == "restart") entry = "restart " + path;
      }
      EXPECT_EQ(ChooseLogged(path), log);
      EXPECT_FALSE(session_.FileChosen());
      EXPECT_EQ(ApplyLogged(), std::vector<std::string>{kChooseFirst});
      EXPECT_EQ(window_.PendingYesNoAnswers(), 0u);
      ExpectLeft(folder,
                 {{"game.dat", denial == Denial::FolderInPlace ? kFolderEntry : game.original}});
    }
  }
  window_.SetElevated(false);
  window_.WillRestart(false);
}

// A journal left by an apply cut short is played back only once the file
// may be written; until then it stays, and so does the file as it was left.
TEST_F(ObstacleTest, AJournalIsPlayedBackOnlyPastTheObstacle) {
  const PairBytes game = GamePair();
  UseBlock(PayloadWithBlock(game));
  const Bytes halfWritten = Overwritten(game.original, 2, "AB");
  enum class Obstacle { ReadOnly, HeldUnshared, WriteBarred };
  struct Case {
    const char* name;
    Obstacle obstacle;
    std::vector<bool> answers;
    std::vector<std::string> log;
  } cases[] = {
      {"read-only, cleared", Obstacle::ReadOnly, {true}, Then({kReadOnlyAsk, kRecovered}, kTaken)},
      {"read-only, left", Obstacle::ReadOnly, {false}, Then({kReadOnlyAsk}, kNothingChosen)},
#ifdef _WIN32
      {"held", Obstacle::HeldUnshared, {}, Then({kHeld}, kNothingChosen)},
#endif
#ifdef __linux__
      {"no right, administrator already",
       Obstacle::WriteBarred,
       {},
       Then({kNoRights}, kNothingChosen)},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    const std::string path = folder.Write("game.dat", game.original);
    LeaveJournal(path, halfWritten);
    const Bytes journal = ReadFile(JournalName(path));
    ASSERT_FALSE(journal.empty());
    for (bool yes : c.answers) window_.WillAnswerYesNo(yes);
    window_.SetElevated(true);
    {
#ifdef _WIN32
      std::optional<UnsharedHold> unshared;
      if (c.obstacle == Obstacle::HeldUnshared) {
        ASSERT_TRUE(unshared.emplace(path).held());
      }
#endif
#ifdef __linux__
      std::optional<WriteBarred> barred;
      if (c.obstacle == Obstacle::WriteBarred && !barred.emplace(path).Held()) continue;
#endif
      if (c.obstacle == Obstacle::ReadOnly) {
        ASSERT_TRUE(MarkReadOnly(path));
      }
      EXPECT_EQ(ChooseLogged(path), c.log);
    }
    window_.SetElevated(false);
    const bool taken = c.log.back() == kChosenStatus;
    EXPECT_EQ(session_.FileChosen(), taken);
    EXPECT_EQ(IsMarkedReadOnly(path), c.obstacle == Obstacle::ReadOnly && !taken);
    if (taken) {
      ExpectLeft(folder, {{"game.dat", game.original}});
    } else {
      ExpectLeft(folder, {{"game.dat", halfWritten}, {"game.dat_journal", journal}});
    }
    ClearReadOnly(path);
  }
}

// The way back writes the file too: the obstacle is met before the first
// byte of it, after the player has asked for the original.
TEST_F(ObstacleTest, ARestoreMeetsTheObstacleBeforeItWrites) {
  const PairBytes game = GamePair();
  UseBlock(PayloadWithBlock(game));
  enum class Obstacle { ReadOnly, HeldForReading, WriteBarred };
  struct Case {
    const char* name;
    Obstacle obstacle;
    std::vector<bool> answers;
    std::vector<std::string> log;
  } cases[] = {
      {"read-only, cleared",
       Obstacle::ReadOnly,
       {true, true},
       Then({kRestoreAsk, kReadOnlyAsk, kRestored}, kTaken)},
      {"read-only, left",
       Obstacle::ReadOnly,
       {true, false},
       Then({kRestoreAsk, kReadOnlyAsk}, kNothingChosen)},
#ifdef _WIN32
      {"held by a reader",
       Obstacle::HeldForReading,
       {true},
       Then({kRestoreAsk, kHeld}, kNothingChosen)},
#endif
#ifdef __linux__
      {"no right, administrator already",
       Obstacle::WriteBarred,
       {true},
       Then({kRestoreAsk, kNoRights}, kNothingChosen)},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    const std::string path = folder.Write("game.dat", game.patched);
    for (bool yes : c.answers) window_.WillAnswerYesNo(yes);
    window_.SetElevated(true);
    {
#ifdef _WIN32
      std::optional<ReadingHold> reading;
      if (c.obstacle == Obstacle::HeldForReading) {
        ASSERT_TRUE(reading.emplace(path).Held());
      }
#endif
#ifdef __linux__
      std::optional<WriteBarred> barred;
      if (c.obstacle == Obstacle::WriteBarred && !barred.emplace(path).Held()) continue;
#endif
      if (c.obstacle == Obstacle::ReadOnly) {
        ASSERT_TRUE(MarkReadOnly(path));
      }
      EXPECT_EQ(ChooseLogged(path), c.log);
    }
    window_.SetElevated(false);
    const bool taken = c.log.back() == kChosenStatus;
    EXPECT_EQ(session_.FileChosen(), taken);
    EXPECT_EQ(IsMarkedReadOnly(path), c.obstacle == Obstacle::ReadOnly && !taken);
    ExpectLeft(folder, {{"game.dat", taken ? game.original : game.patched}});
    ClearReadOnly(path);
  }
}

// Met again at "Патчить!" when it came after the choice.
TEST_F(ObstacleTest, AnObstacleAfterTheChoiceIsMetAtTheApply) {
  const PairBytes game = GamePair();
  UseBlock(PayloadWithBlock(game));
  enum class Obstacle { ReadOnly, HeldUnshared };
  struct Case {
    const char* name;
    Obstacle obstacle;
    std::vector<bool> answers;
    std::vector<std::string> log;
  } cases[] = {
      {"read-only, cleared", Obstacle::ReadOnly, {true}, Then({kReadOnlyAsk}, kCompleted)},
      {"read-only, left", Obstacle::ReadOnly, {false}, Then({kReadOnlyAsk}, kNothingChosen)},
#ifdef _WIN32
      {"held", Obstacle::HeldUnshared, {}, Then({kHeld}, kNothingChosen)},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    const std::string path = folder.Write("game.dat", game.original);
    ASSERT_EQ(ChooseLogged(path), kTaken);
    for (bool yes : c.answers) window_.WillAnswerYesNo(yes);
    {
#ifdef _WIN32
      std::optional<UnsharedHold> unshared;
      if (c.obstacle == Obstacle::HeldUnshared) {
        ASSERT_TRUE(unshared.emplace(path).held());
      }
#endif
      if (c.obstacle == Obstacle::ReadOnly) {
        ASSERT_TRUE(MarkReadOnly(path));
      }
      EXPECT_EQ(ApplyLogged(), c.log);
    }
    const bool done = c.log.back() == kCompleted.back();
    EXPECT_EQ(session_.FileChosen(), done);
    EXPECT_EQ(IsMarkedReadOnly(path), c.obstacle == Obstacle::ReadOnly && !done);
    ExpectLeft(folder, {{"game.dat", done ? game.patched : game.original}});
    ClearReadOnly(path);
  }
}

#ifdef __linux__
// Read-only and barred from writing besides: clearing the attribute does not
// get the player past, and that is told.
TEST_F(ObstacleTest, ClearingTheAttributeIsNotAlwaysEnough) {
  const PairBytes game = GamePair();
  UseBlock(PayloadWithBlock(game));
  TestFolder folder;
  const std::string path = folder.Write("game.dat", game.original);
  ASSERT_TRUE(MarkReadOnly(path));
  {
    WriteBarred barred(path);
    if (!barred.Held()) GTEST_SKIP() << "the file system here cannot bar writing";
    window_.SetElevated(true);
    window_.WillAnswerYesNo(true);
    EXPECT_EQ(ChooseLogged(path), Then({kReadOnlyAsk, kNoRights}, kNothingChosen));
    window_.SetElevated(false);
  }
  EXPECT_FALSE(session_.FileChosen());
  EXPECT_TRUE(IsMarkedReadOnly(path));
  ExpectLeft(folder, {{"game.dat", game.original}});
}
#endif

}  // namespace
