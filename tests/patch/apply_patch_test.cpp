#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include "host/host.h"
#include "literal_reference.h"
#include "operation_fixture.h"
#include "patch/operations.h"
#include "patch/working_copy.h"
#include "way_out_check.h"

namespace {

using ApplyPatchTest = OperationTest;

// The whole log of a successful apply without a backup; a further entry, or another order, fails
// the comparison.
const std::vector<std::string> kCompleted = {"notice Операция завершена!", "button off",
                                             "status       Статус: выполнено!"};

std::vector<std::string> TableColumn(const RecordTable& table, RecordColumn column) {
  std::vector<std::string> cells;
  for (size_t row = 0; row < table.RowCount(); ++row) cells.push_back(table.Cell(column, row));
  return cells;
}

TEST_F(ApplyPatchTest, WritesEveryRecordInStreamOrder) {
  const Bytes digits = BytesOf("0123456789");
  struct Case {
    const char* name;
    Bytes original;
    Bytes payload;
    Bytes patched;
    size_t rows;
  } cases[] = {
      {"no records", digits, Payload({}), digits, 0},
      {"data records", digits, Payload({DataRecord(2, BytesOf("AB")), DataRecord(9, BytesOf("Z"))}),
       BytesOf("01AB45678Z"), 2},
      {"a run of 17", Bytes(20, '.'), Payload({RunRecord(1, 17, 'r')}),
       BytesOf(".rrrrrrrrrrrrrrrrr.."), 1},
      {"runs of none, one past the end", BytesOf("0123"),
       Payload({RunRecord(1, 0, 'x'), RunRecord(10, 0, 'x')}), BytesOf("0123"), 2},
      {"overlapping records", digits,
       Payload({DataRecord(2, BytesOf("ABCD")), RunRecord(3, 2, 'z'), DataRecord(5, BytesOf("Q"))}),
       BytesOf("01AzzQ6789"), 3},
      {"a record past the end", BytesOf("0123"), Payload({DataRecord(8, BytesOf("EF"))}),
       Join({BytesOf("0123"), Bytes(4, 0), BytesOf("EF")}), 1},
      {"past the end, then inside the gap", BytesOf("01"),
       Payload({RunRecord(6, 2, 'r'), DataRecord(3, BytesOf("x"))}),
       Join({BytesOf("01"), Bytes(1, 0), BytesOf("x"), Bytes(2, 0), BytesOf("rr")}), 2},
      {"a record meant for 0x454F46 ends the stream", BytesOf("0123"),
       Join({BytesOf("PATCH"), DataRecord(1, BytesOf("A")), DataRecord(0x454F46, BytesOf("B"))}),
       BytesOf("0A23"), 1},
      {"a truncation size after the terminator", BytesOf("0123"),
       Join({Payload({DataRecord(0, BytesOf("X"))}), Bytes{0, 0, 2}}), BytesOf("X123"), 1},
  };
  for (const Case& c : cases) {
    UsePayload(c.payload);
    const std::string original = Original(c.original);
    Choose(original);
    window_.ClearLog();
    Apply();
    EXPECT_EQ(ReadFile(original), c.patched) << c.name;
    EXPECT_EQ(window_.Log(), kCompleted) << c.name;
    EXPECT_EQ(window_.Records().RowCount(), c.rows) << c.name;
    EXPECT_TRUE(session_.FileChosen()) << c.name;
    EXPECT_FALSE(Exists(workingCopyPath_)) << c.name;
  }
}

// Compares the real apply with the plain one of LiteralApply on the same records, both in the
// resulting bytes and in the listed rows.
TEST_F(ApplyPatchTest, GivesWhatTheBytewiseApplyGives) {
  // A fixed seed makes a failure repeatable.
  std::mt19937 random(668);
  std::vector<Bytes> records;
  for (int i = 0; i < 400; ++i) {
    // Offsets reach 5999 while the file has 5000 bytes, so records overwrite each other and some
    // go past the end. They stay far below 0x454F46, so none is taken for the terminator.
    const uint32_t offset = random() % 6000;
    if (random() % 3 == 0) {
      records.push_back(
          RunRecord(offset, static_cast<uint16_t>(random() % 300), static_cast<uint8_t>(random())));
    } else {
      // At least one byte of data: in the IPS format a length of 0 marks a run, not a data record.
      Bytes data(1 + random() % 300);
      for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
      records.push_back(DataRecord(offset, data));
    }
  }
  UsePayload(Payload(records));
  Bytes content(5000);
  for (uint8_t& byte : content) byte = static_cast<uint8_t>(random());
  const std::string original = Original(content);
  // Both files start with the same content; only the first goes through the window.
  const std::string reference = Original(content, "reference.dat");

  Choose(original);
  Apply();

  ByteFile executable;
  // The reference takes its records from the same patch executable, so both sides read identical
  // input.
  executable.BindName(exePath_);
  executable.OpenExisting();
  ByteFile referenceFile;
  referenceFile.BindName(reference);
  referenceFile.OpenExisting();
  RecordTable referenceTable;
  ASSERT_TRUE(LiteralApply(executable, referenceFile, referenceTable));
  referenceFile.CloseByteFile();
  EXPECT_EQ(ReadFile(original), ReadFile(reference));
  for (RecordColumn column : {kNumberColumn, kStartColumn, kActionColumn}) {
    EXPECT_EQ(TableColumn(window_.Records(), column), TableColumn(referenceTable, column));
  }
}

// The patch executable damaged on disk since the listing. Read directly, the
// choice kept what it listed, and the apply writes exactly those records.
// Read through a working copy (where the executable cannot be read
// directly), the apply reads a copy again, sees that it is not the patch the
// file was chosen with, and leaves the original untouched.
TEST_F(ApplyPatchTest, ExecutableDamagedSinceTheListingChangesNothingOfWhatIsWritten) {
  const Bytes payload = Payload({DataRecord(0, BytesOf("AAAA")), DataRecord(2, BytesOf("BBBBBB"))});
  const Bytes executable = PatchExecutable(payload);
  struct Case {
    const char* name;
    Bytes damaged;
  } cases[] = {
      {"cut inside a record's data", Bytes(executable.begin(), executable.end() - 6)},
      {"cut before the terminator", Bytes(executable.begin(), executable.end() - 3)},
      {"no marker at all", StubImage(9000)},
  };
  for (const bool throughCopy : {false, true}) {
    ReadPatchExecutableThroughCopy(throughCopy);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (throughCopy ? ", through a copy" : ", directly"));
      WriteFile(exePath_, executable);
      const Bytes content = BytesOf("0123456789");
      const std::string original = Original(content);
      RemoveIfPresent(original + "_backup");
      Choose(original);
      window_.ClearLog();
      WriteFile(exePath_, c.damaged);
      Apply(true);
      if (throughCopy) {
        EXPECT_EQ(window_.Log(),
                  (std::vector<std::string>{
                      "notice Файл патча изменился после выбора файла.\r\nВыберите файл снова.",
                      "button off", "status          Статус: ожидание..."}));
        EXPECT_EQ(ReadFile(original), content);
        EXPECT_FALSE(Exists(original + "_backup"));
        EXPECT_FALSE(session_.FileChosen());
      } else {
        EXPECT_EQ(window_.Log(),
                  (std::vector<std::string>{"notice Создана резервная копия файла: game.dat_backup",
                                            "notice Операция завершена!", "button off",
                                            "status       Статус: выполнено!"}));
        EXPECT_EQ(ReadFile(original), BytesOf("AABBBBBB89"));
        EXPECT_EQ(ReadFile(original + "_backup"), content);
        EXPECT_TRUE(session_.FileChosen());
      }
      EXPECT_FALSE(Exists(workingCopyPath_));
    }
  }
  ReadPatchExecutableThroughCopy(false);
}

// Between the clicks the choice holds no file of ours open and no working
// copy: what it read lives in the session alone, and goes with the choice.
// The executable may even be gone by the apply, which writes what was listed.
TEST_F(ApplyPatchTest, NothingOfOursIsHeldBetweenTheClicks) {
  UsePayload(Payload({DataRecord(1, BytesOf("AB"))}));
  const std::string original = Original(BytesOf("0123"));
  Choose(original);
  ASSERT_TRUE(session_.FileChosen());
  EXPECT_EQ(LeftOpenNow(), std::vector<std::string>{});
  EXPECT_FALSE(WorkingCopyFolderExists());
  RemoveIfPresent(exePath_);
  Apply();
  EXPECT_EQ(ReadFile(original), BytesOf("0AB3"));
  EXPECT_EQ(LeftOpenNow(), std::vector<std::string>{});
  session_.ForgetChoice();
  EXPECT_EQ(LeftOpenNow(), std::vector<std::string>{});
}

// The first name tried has no number, the next one ends in 2. A gap is used: with only
// game.dat_backup2 taken, the backup is game.dat_backup.
TEST_F(ApplyPatchTest, BackupTakesTheFirstFreeNameAndNeverReplaces) {
  struct Case {
    std::vector<std::string> taken;
    std::string made;
  } cases[] = {
      {{}, "game.dat_backup"},
      {{"game.dat_backup"}, "game.dat_backup2"},
      {{"game.dat_backup", "game.dat_backup2"}, "game.dat_backup3"},
      {{"game.dat_backup2"}, "game.dat_backup"},
  };
  UsePayload(Payload({DataRecord(0, BytesOf("patched"))}));
  for (const Case& c : cases) {
    // A folder for each case, so that a backup from one case does not occupy a name in the next.
    TestFolder folder;
    const std::string original = folder.Path("game.dat");
    const Bytes content = BytesOf("original content");
    WriteFile(original, content);
    // Each occupied name holds its own name as content, so a replaced file would be noticed below.
    for (const std::string& name : c.taken) WriteFile(folder.Path(name), BytesOf(name));
    Choose(original);
    window_.ClearLog();
    Apply(true);
    EXPECT_EQ(window_.Notices(),
              (std::vector<std::string>{"Создана резервная копия файла: " + c.made,
                                        "Операция завершена!"}))
        << c.made;
    EXPECT_EQ(ReadFile(folder.Path(c.made)), content) << c.made;
    for (const std::string& name : c.taken)
      EXPECT_EQ(ReadFile(folder.Path(name)), BytesOf(name)) << name;
    // "patched" covers the first seven of the sixteen bytes of "original content", so the l and
    // what follows remain.
    EXPECT_EQ(ReadFile(original), BytesOf("patchedl content")) << c.made;
  }
}

// The name must come out right both in the notice and on disk.
TEST_F(ApplyPatchTest, BackupOfANonAsciiName) {
  UsePayload(Payload({DataRecord(1, BytesOf("x"))}));
  const std::string original = Original(BytesOf("abc"), "сохранение игры.dat");
  Choose(original);
  window_.ClearLog();
  Apply(true);
  EXPECT_EQ(window_.Log().front(),
            "notice Создана резервная копия файла: сохранение игры.dat_backup");
  EXPECT_EQ(ReadFile(original + "_backup"), BytesOf("abc"));
  EXPECT_EQ(ReadFile(original), BytesOf("axc"));
}

TEST_F(ApplyPatchTest, BackupThatCannotBeMadeStopsBeforeAnyWrite) {
  UsePayload(Payload({DataRecord(0, BytesOf("patched"))}));
  const Bytes content = BytesOf("original content");
  const std::string original = Original(content);
  // A folder where the backup is first written.
  MakeFolder(original + "_tslkbk~");
  Choose(original);
  window_.ClearLog();
  Apply(true);
  EXPECT_EQ(window_.Log(), std::vector<std::string>{"notice Резервная копия файла " +
                                                    NamePart(original) + "_backup не создана!"});
  EXPECT_EQ(ReadFile(original), content);
  EXPECT_FALSE(Exists(original + "_backup"));
  EXPECT_FALSE(Exists(original + "_journal"));
  EXPECT_FALSE(Exists(workingCopyPath_));
  EXPECT_TRUE(session_.FileChosen());
}

// Without room for the journal beside it, the file is not touched: no
// backup, no write, and no choice.
TEST_F(ApplyPatchTest, AJournalThatCannotBeMadeStopsBeforeTheBackup) {
  UsePayload(Payload({DataRecord(0, BytesOf("patched"))}));
  // Room for the name, none for the journal's longer one.
  const std::string name = std::string(245, 'n') + ".dat";
  const Bytes content = BytesOf("original content");
  const std::string original = Original(content, name);
  Choose(original);
  window_.ClearLog();
  Apply(true);
  EXPECT_EQ(window_.Log(),
            (std::vector<std::string>{"notice Не удалось создать файл " + name +
                                          "_journal рядом с " + name + ".\r\nФайл не изменён.",
                                      "button off", "status          Статус: ожидание..."}));
  EXPECT_EQ(ReadFile(original), content);
  EXPECT_FALSE(Exists(original + "_backup"));
  EXPECT_FALSE(Exists(workingCopyPath_));
  EXPECT_FALSE(session_.FileChosen());
}

TEST_F(ApplyPatchTest, WorkingCopyThatCannotBeDeletedIsToldLast) {
  // Only a patch read through a copy has one at the apply.
  ReadPatchExecutableThroughCopy(true);
  UsePayload(Payload({DataRecord(0, BytesOf("x"))}));
  const std::string original = Original(BytesOf("abc"));
  Choose(original);
  window_.ClearLog();
  ByteFile holder;
  window_.OnNotice("Операция завершена!", [&] {
#ifdef _WIN32
    // An open handle that does not share deletion keeps it.
    holder.BindName(workingCopyPath_);
    holder.OpenExisting();
#else
    RemoveIfPresent(workingCopyPath_);
#endif
  });
  Apply();
  EXPECT_EQ(window_.Log(), (std::vector<std::string>{
                               "notice Операция завершена!",
                               "notice Не удалось удалить рабочую копию " + workingCopyPath_ + "!",
                               "button off", "status       Статус: выполнено!"}));
  EXPECT_EQ(ReadFile(original), BytesOf("xbc"));
}

#ifndef _WIN32
// A file size limit makes extending the original fail with EFBIG: like a
// full disk, yet not one.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_;
  sighandler_t oldHandler_;
};

TEST_F(ApplyPatchTest, OriginalThatCannotGrowKeepsEveryByteAndTellsWhy) {
  UsePayload(Payload({DataRecord(1, BytesOf("A")), DataRecord(0x8000, BytesOf("B"))}));
  const Bytes content(100, 0x33);
  const std::string original = Original(content);
  Choose(original);
  window_.ClearLog();
  {
    FileSizeLimit limit(0x4000);
    EXPECT_EQ(IoCodeRaisedBy([&] { Apply(); }), PosixIoCode(EFBIG));
  }
  EXPECT_EQ(ReadFile(original), content);
  EXPECT_TRUE(window_.Log().empty());
}
#endif

}  // namespace
