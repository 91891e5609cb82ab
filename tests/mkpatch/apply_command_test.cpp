// "mkpatch apply": a file patched by the program's own operations as the
// window runs them, every notice on standard error, the Yes/No boxes
// answered as told, and the exit status saying whether the file was patched.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "patch/check_block.h"
#include "payload_bytes.h"
#include "pe_stub.h"
#include "test_files.h"
#include "tool_test_support.h"

namespace {

using mkpatch_test::RunTool;
using mkpatch_test::ToolRun;

const std::string kOriginal = "the original file, version 1.0";
const std::string kModified = "the patched! file, version 1.1";

class ApplyCommand : public testing::Test {
 protected:
  // A patch executable made by make from kOriginal and kModified.
  std::string Made() {
    const ToolRun run = RunTool({"make", folder_.Write("game.dat", kOriginal),
                                 folder_.Write("new.dat", kModified), "-o", folder_.Path("fix.exe"),
                                 "--stub", folder_.Write("tesselk.exe", MakeStub())});
    EXPECT_EQ(run.Status, 0) << run.Err;
    return folder_.Path("fix.exe");
  }
  ToolRun Apply(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "apply");
    return RunTool(arguments);
  }
  std::string NotPatched(const std::string& name) const {
    return "mkpatch: error: " + folder_.Path(name) + ": not patched\n";
  }

  TestFolder folder_;
};

TEST_F(ApplyCommand, PatchesTheOriginalAndSaysSoAsTheWindowDoes) {
  const std::string exe = Made();
  const ToolRun run = Apply({exe, folder_.Write("copy.dat", kOriginal)});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "Операция завершена!\n");
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(ReadText(folder_.Path("copy.dat")), kModified);
  // Nothing of the program's stays behind: no journal, no working copy.
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"copy.dat", "fix.exe", "game.dat", "new.dat",
                                                       "tesselk.exe"}));
}

TEST_F(ApplyCommand, RefusesAnotherFileWithTheWindowsNoticeInLines) {
  const std::string exe = Made();
  const std::string other = folder_.Write("other.dat", "another file");
  const ToolRun run = Apply({exe, other});
  EXPECT_EQ(run.Status, 1);
  const Fingerprint original = FingerprintOf(kOriginal);
  const Fingerprint chosen = FingerprintOf("another file");
  char crcs[2][9];
  std::snprintf(crcs[0], sizeof crcs[0], "%08X", original.Crc32);
  std::snprintf(crcs[1], sizeof crcs[1], "%08X", chosen.Crc32);
  EXPECT_EQ(run.Err, std::string("Выбранный файл не подходит для этого патча!\n") +
                         "Ожидается: game.dat, " + std::to_string(kOriginal.size()) +
                         " байт, CRC32 " + crcs[0] + "\n" + "Выбран: other.dat, 12 байт, CRC32 " +
                         crcs[1] + "\n" + "Нужен файл той версии игры, для которой сделан патч.\n" +
                         NotPatched("other.dat"));
  EXPECT_EQ(ReadText(other), "another file");
}

TEST_F(ApplyCommand, AnswersNoUnlessToldYes) {
  const std::string exe = Made();
  const std::string patched = folder_.Write("patched.dat", kModified);
  const ToolRun no = Apply({exe, patched});
  EXPECT_EQ(no.Status, 1);
  EXPECT_EQ(no.Err, "Этот файл уже пропатчен!\nВернуть оригинал?\n-> no (--yes answers yes)\n" +
                        NotPatched("patched.dat"));
  EXPECT_EQ(ReadText(patched), kModified);
  // Yes: the original back from the block, then "Патчить!" as the window's
  // button is pressed: patched once more.
  const ToolRun yes = Apply({"--yes", exe, patched});
  EXPECT_EQ(yes.Status, 0) << yes.Err;
  EXPECT_EQ(yes.Err,
            "Этот файл уже пропатчен!\nВернуть оригинал?\n-> yes (--yes)\nОригинал восстановлен.\n"
            "Операция завершена!\n");
  EXPECT_EQ(ReadText(patched), kModified);
}

TEST_F(ApplyCommand, TicksTheBackupBoxWhenAsked) {
  const std::string exe = Made();
  const ToolRun run = Apply({"--backup", exe, folder_.Write("copy.dat", kOriginal)});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "Создана резервная копия файла: copy.dat_backup\nОперация завершена!\n");
  EXPECT_EQ(ReadText(folder_.Path("copy.dat_backup")), kOriginal);
  EXPECT_EQ(ReadText(folder_.Path("copy.dat")), kModified);
}

// An IPS file is applied as a patch executable without a check block
// applies it: to any file, whatever follows its "EOF".
TEST_F(ApplyCommand, AppliesAnIpsFileAsAPatchExecutableWithoutABlock) {
  CheckBlock elsewhere;
  elsewhere.Version = kCheckBlockVersion2;
  elsewhere.HasFingerprints = true;
  elsewhere.Original = {3, 0x12345678};
  elsewhere.Patched = {3, 0x9ABCDEF0};
  const std::string ips = PayloadText(DataRecordText(2, "XY") + RunRecordText(6, 3, '!'));
  for (const std::string& tail :
       {std::string(), std::string("\0\0\x09", 3), CheckBlockText(elsewhere)}) {
    const std::string file = folder_.Write("any.dat", "abcdefgh");
    const ToolRun run = Apply({folder_.Write("fix.ips", ips + tail), file});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "Операция завершена!\n");
    EXPECT_EQ(ReadText(file), "abXYef!!!");
  }
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"any.dat", "fix.ips"}));
}

TEST_F(ApplyCommand, TellsThePayloadsFaultsAsTheProgramDoes) {
  const std::string file = folder_.Write("any.dat", "abcdefgh");
  // Cut short before "EOF", or no payload at all: the program ends with its
  // error report.
  const ToolRun cut = Apply({folder_.Write("cut.ips", "PATCH" + DataRecordText(2, "XY")), file});
  EXPECT_EQ(cut.Status, 1);
  EXPECT_EQ(cut.Err, "mkpatch: error: " + folder_.Path("cut.ips") +
                         ": the patch executable ends here with its error report \"End of "
                         "file\"\n");
  const ToolRun bare = Apply({folder_.Write("tesselk.exe", MakeStub()), file});
  EXPECT_EQ(bare.Status, 1);
  EXPECT_EQ(bare.Err, "mkpatch: error: " + folder_.Path("tesselk.exe") +
                          ": the patch executable ends here with its error report \"End of "
                          "file\"\n");
  // What is no patch at all is named as build names it.
  const ToolRun zip =
      Apply({folder_.Write("fix.zip", std::string("PK\x03\x04\x14\0\0\0", 8) + "fix.ips"), file});
  EXPECT_EQ(zip.Status, 1);
  EXPECT_EQ(zip.Err, "mkpatch: error: " + folder_.Path("fix.zip") +
                         ": not an IPS patch: it is a ZIP archive; unpack the IPS file from it "
                         "first\n");
  EXPECT_EQ(ReadText(file), "abcdefgh");
}

TEST_F(ApplyCommand, RefusesAFileThatIsNoneOrThePatchItself) {
  const std::string exe = Made();
  const ToolRun missing = Apply({exe, folder_.Path("missing.dat")});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_EQ(
      missing.Err.rfind("mkpatch: error: " + folder_.Path("missing.dat") + ": cannot open it: ", 0),
      0u)
      << missing.Err;
  const ToolRun itself = Apply({exe, exe});
  EXPECT_EQ(itself.Status, 1);
  EXPECT_EQ(itself.Err,
            "mkpatch: error: " + exe + ": is " + exe + " itself; name the file to patch\n");
}

#ifndef _WIN32
// Another run holds the file as its sole writer (its advisory lock): this one
// is refused as the window refuses a file another program holds, and writes
// nothing; once the lock is gone the file is patched byte for byte.
TEST_F(ApplyCommand, RefusesAFileAnotherRunHoldsAsItsSoleWriter) {
  const std::string exe = Made();
  const std::string file = folder_.Write("copy.dat", kOriginal);
  const int holder = open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  const ToolRun held = Apply({exe, file});
  EXPECT_EQ(held.Status, 1);
  EXPECT_EQ(held.Err,
            "Файл copy.dat открыт другой программой.\nЗакройте её (например, игру) и выберите "
            "файл снова.\n" +
                NotPatched("copy.dat"));
  EXPECT_EQ(ReadText(file), kOriginal);
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"copy.dat", "fix.exe", "game.dat", "new.dat",
                                                       "tesselk.exe"}));
  close(holder);
  const ToolRun free = Apply({exe, file});
  EXPECT_EQ(free.Status, 0) << free.Err;
  EXPECT_EQ(ReadText(file), kModified);
}
#endif

}  // namespace
