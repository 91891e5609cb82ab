// Names beyond the ANSI code page travel as UTF-8 inside and reach the file
// system as the same characters.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/byte_file.h"
#include "host/host.h"
#include "temp_folder.h"
#include "test_files.h"
#ifdef _WIN32
#include "host/wide_text.h"
#endif

namespace {

constexpr char kFolder[] = "папка_日本";
constexpr char kFile[] = "Патч_テスト.bin";
constexpr char kCopy[] = "Копия_コピー.bin";

#ifdef _WIN32
TEST(WideText, ConvertsBothWays) {
  EXPECT_EQ(WideFromUtf8(kFile), L"Патч_テスト.bin");
  EXPECT_EQ(Utf8FromWide(L"папка_日本"), kFolder);
  EXPECT_EQ(WideFromUtf8(""), L"");
  EXPECT_EQ(Utf8FromWide(L""), "");
}
#endif

class UnicodeNameTest : public TempFolderTest {};

TEST_F(UnicodeNameTest, CreatedOpenedReadWrittenCopiedAndRemoved) {
  const std::string folder = Path(kFolder);
  ASSERT_TRUE(MakeFolder(folder));
  const std::string name = folder + kSeparator + kFile;
  const std::string copy = folder + kSeparator + kCopy;
  ASSERT_TRUE(WriteFile(name, "0123456789"));
  // The listing comes straight from the platform, so it shows the name as the file system stored
  // it.
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{kFile});

  EXPECT_TRUE(IsExistingFile(name));
  EXPECT_EQ(NamedFileSize(name), 10u);
  EXPECT_EQ(LoadWholeFile(name), "0123456789");
  EXPECT_EQ(NamePart(name), kFile);

  ByteFile file;
  file.BindName(name);
  file.OpenExisting();
  char buffer[3];
  file.SeekTo(2);
  file.ReadExact(buffer, 3);
  EXPECT_EQ(std::string(buffer, 3), "234");
  // Offset 10 is the end of the ten-byte file, so this write extends it to eleven bytes instead of
  // replacing one.
  file.SeekTo(10);
  file.WriteExact("!", 1);
  file.CloseByteFile();
  EXPECT_EQ(ReadText(name), "0123456789!");

  EXPECT_TRUE(CopyFileReplacing(name, copy));
  EXPECT_EQ(ReadText(copy), "0123456789!");
  // CopyFileToNew must leave an existing target alone, while CopyFileReplacing above may
  // overwrite; once the copy is removed, the same call succeeds.
  EXPECT_EQ(CopyFileToNew(name, copy), NewCopyResult::TargetExists);
  EXPECT_TRUE(RemoveFile(copy));
  EXPECT_EQ(CopyFileToNew(name, copy), NewCopyResult::Copied);
  EXPECT_EQ(ReadText(copy), "0123456789!");

  // The current directory belongs to the whole process, so it is saved here and put back below.
  // Windows also will not remove a folder that is still a process's current directory, which would
  // get in the way of the clean-up.
  const std::string saved = CurrentDirectory();
  ASSERT_TRUE(ChangeDirectory(folder));
  EXPECT_EQ(NamePart(CurrentDirectory()), kFolder);
  // The bare name is found only if the change of directory really took effect.
  EXPECT_TRUE(IsExistingFile(kFile));
  ChangeDirectory(saved);

  EXPECT_TRUE(RemoveFile(copy));
  EXPECT_TRUE(RemoveFile(name));
  EXPECT_TRUE(FolderEntries(folder).empty());
}

}  // namespace
