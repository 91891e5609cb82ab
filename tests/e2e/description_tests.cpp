// What the description box shows at start-up: the description file named
// after the executable, looked up in the current directory, or the built-in
// summary; and the caption taken from the executable's name.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "driver/unix_link.h"
#include "driver/window_query.h"
#include "host/unique_handle_win32.h"
#include "host/wide_text.h"
#include "patch/check_block.h"
#include "payload_bytes.h"
#include "stub_program.h"
#include "test_files.h"

namespace e2e {
namespace {

using namespace std::string_literals;

enum class Description { None, File, Folder };

struct DescriptionCase {
  const char* name;
  const char* exeFolder;  // under the test's folder; empty for the folder itself
  const char* exeName;
  const char* caption;
  Description kind;
  std::string bytes;  // of the description file
  const char* shown;  // null: the built-in summary
  // Started in another folder than the executable's, with a decoy
  // description file beside the executable.
  bool elsewhere = false;
};

void PrintTo(const DescriptionCase& c, std::ostream* out) {
  *out << c.name;
}

const DescriptionCase kCases[] = {
    {"NoFile", "", "fix.exe", "fix", Description::None, "", nullptr},
    {"EmptyFile", "", "fix.exe", "fix", Description::File, "", ""},
    {"FolderOfThatName", "", "fix.exe", "fix", Description::Folder, "", nullptr},
    {"NulByte", "", "fix.exe", "fix", Description::File, "Первая\0вторая"s, "Первая"},
    {"TwoDots", "", "my.patch.exe", "my.patch", Description::None, "", nullptr},
    {"TwoDotsFile", "", "my.patch.exe", "my.patch", Description::File, "для my.patch",
     "для my.patch"},
    {"Capitals", "", "FIX.EXE", "FIX", Description::None, "", nullptr},
    {"NoDot", "", "nodot", "nodot", Description::None, "", nullptr},
    {"NoDotFile", "", "nodot", "nodot", Description::File, "без точки", "без точки"},
    {"ElsewhereWithoutFile", "bin", "fix.exe", "fix", Description::None, "", nullptr, true},
    {"ElsewhereWithFile", "bin", "fix.exe", "fix", Description::File, "из папки запуска",
     "из папки запуска", true},
    {"Cp1251", "", "fix.exe", "fix", Description::File,
     "\xCF\xE0\xF2\xF7 \xE4\xEB\xFF \xE8\xE3\xF0\xFB\r\n\xB8\xC0\xFF", "Патч для игры\r\nёАя"},
    {"Utf8", "", "fix.exe", "fix", Description::File, "Патч для игры\r\nёАя",
     "Патч для игры\r\nёАя"},
    {"Utf8WithBom", "", "fix.exe", "fix", Description::File, "\xEF\xBB\xBFПатч для игры",
     "Патч для игры"},
    {"LineFeeds", "", "fix.exe", "fix", Description::File, "один\nдва\r\nтри\n\n",
     "один\r\nдва\r\nтри\r\n\r\n"},
    {"Cp1251LineFeeds", "", "fix.exe", "fix", Description::File, "\xE0\n\xE1", "а\r\nб"},
    {"CyrillicNames", "Папка", "Патч.exe", "Патч", Description::None, "", nullptr},
    {"CyrillicNamesFile", "Папка", "Патч.exe", "Патч", Description::File, "описание", "описание"},
    // What Notepad saves as "Unicode" and "Unicode big endian".
    {"Utf16LittleEndian", "", "fix.exe", "fix", Description::File,
     "\xFF\xFE\x1F\x04\x30\x04\x42\x04\x47\x04\r\0\n\0\x51\x04\x10\x04"s, "Патч\r\nёА"},
    {"Utf16BigEndian", "", "fix.exe", "fix", Description::File,
     "\xFE\xFF\x04\x1F\x04\x30\x04\x42\x04\x47\0\r\0\n\x04\x51\x04\x10"s, "Патч\r\nёА"},
};

std::string BuiltInSummary(const std::string& exePath, const std::string& baseName) {
  const size_t size = ReadText(exePath).size();
  return " Патч создан программой Morvane tesselk!\r\n"
         "\r\n"
         " Параметры:\r\n"
         " Дата создания патча: 1/4/2015 4:39:29     \r\n"
         " Размер патча: " +
         std::to_string(size) + " байт\r\n Имя патча: " + baseName + ".exe";
}

class DescriptionTest : public testing::TestWithParam<DescriptionCase> {
 protected:
  TestFolder folder_;
};

TEST_P(DescriptionTest, ShowsTheFileOrTheSummary) {
  const DescriptionCase& c = GetParam();
  std::string exeFolder = folder_.Folder();
  if (*c.exeFolder != '\0') MakeFolder(exeFolder = folder_.Path(c.exeFolder));
  std::string startFolder = exeFolder;
  if (c.elsewhere) {
    MakeFolder(startFolder = folder_.Path("start"));
    WriteFile(exeFolder + "\\" + c.caption + ".txt", "рядом с программой");
  }
  const std::string exe = exeFolder + "\\" + c.exeName;
  // A payload, so that the size shown is the whole patch executable's.
  PlacePatchProgram(exe, IpsPayload().Data(0, "xyz").Bytes());
  const std::string descriptionFile = startFolder + "\\" + c.caption + ".txt";
  if (c.kind == Description::File) WriteFile(descriptionFile, c.bytes);
  if (c.kind == Description::Folder) MakeFolder(descriptionFile);

  PatchRun run(exe, startFolder);
  EXPECT_EQ(WindowText(run.Form().window), c.caption);
  EXPECT_EQ(run.Form().Description(), c.shown ? c.shown : BuiltInSummary(exe, c.caption));
  EXPECT_EQ(run.Form().Status(), "         Статус: ожидание...");
  EXPECT_EQ(run.CloseAndWait(), 0);
}

// A description too long for the box: its beginning, then a line that
// names the file, or, for the notes the check block carries, the mark alone;
// the window comes up all the same.
struct LongCase {
  const char* name;
  std::string bytes;
  std::string shown;
  bool carried = false;  // in the check block, with no description file
};
void PrintTo(const LongCase& c, std::ostream* out) {
  *out << c.name;
}

std::string LinesOf150(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i)
    text += std::string(148, static_cast<char>('a' + i % 26)) + "\r\n";
  text.resize(size);
  return text;
}

const std::string kClosing = "\r\n\r\n[…] Полный текст — в файле fix.txt";
const std::string kCarriedClosing = "\r\n\r\n[…]";

class LongDescriptionTest : public testing::TestWithParam<LongCase> {};

TEST_P(LongDescriptionTest, ShowsTheBeginningAndWhereTheRestIs) {
  TestFolder folder;
  std::string payload = IpsPayload().Data(0, "x").Bytes();
  if (GetParam().carried) {
    CheckBlock block;
    block.Description = GetParam().bytes;
    payload += CheckBlockText(block);
  } else {
    WriteFile(folder.Path("fix.txt"), GetParam().bytes);
  }
  const std::string exe = PlacedPatchProgram(folder.Path("fix.exe"), payload);
  PatchRun run(exe, folder.Folder());
  EXPECT_EQ(run.Form().Description(), GetParam().shown);
  EXPECT_EQ(run.Form().Status(), "         Статус: ожидание...");
  EXPECT_EQ(run.CloseAndWait(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Long, LongDescriptionTest,
    testing::Values(LongCase{"OneParagraphOf4096", std::string(4096, 'p') + "\r\nend",
                             std::string(4096, 'p') + "\r\nend"},
                    LongCase{"OneParagraphOf1MiB", std::string(1 << 20, 'p'),
                             std::string(4096, 'p') + kClosing},
                    LongCase{"ShortLinesOf20MiB", LinesOf150(20 << 20),
                             LinesOf150(109 * 150).substr(0, 109 * 150 - 2) + kClosing},
                    LongCase{"CarriedNotesCutShort", std::string(5000, 'p'),
                             std::string(4096, 'p') + kCarriedClosing, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A description file that never ends, or that is huge: no more of it is read
// than the box can show, and the window comes up as with a short one.
TEST(EndlessDescriptionTest, AnEndlessDeviceAsTheDescriptionFile) {
  TestFolder folder;
  const std::string exe =
      PlacedPatchProgram(folder.Path("fix.exe"), IpsPayload().Data(0, "x").Bytes());
  const UnixLink link(folder.Path("fix.txt"), "/dev/zero");
  ASSERT_TRUE(link.Made());
  PatchRun run(exe, folder.Folder());
  // Wine gives the device no attributes, so it counts as no description
  // file, and its bytes end at the first NUL: the summary is shown.
  EXPECT_EQ(run.Form().Description(), BuiltInSummary(exe, "fix"));
  EXPECT_EQ(run.Form().Status(), "         Статус: ожидание...");
  EXPECT_EQ(run.CloseAndWait(), 0);
}

TEST(EndlessDescriptionTest, ASparseFileOf20GiBShowsItsBeginning) {
  TestFolder folder;
  const std::string exe =
      PlacedPatchProgram(folder.Path("fix.exe"), IpsPayload().Data(0, "x").Bytes());
  const std::string description = folder.Path("fix.txt");
  WriteFile(description, "Описание\r\n");
  {
    const KernelHandle file(CreateFileW(WideFromUtf8(description).c_str(), GENERIC_WRITE, 0,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size;
    size.QuadPart = 20LL << 30;
    ASSERT_TRUE(SetFilePointerEx(file.Get(), size, nullptr, FILE_BEGIN) &&
                SetEndOfFile(file.Get()));
  }
  PatchRun run(exe, folder.Folder());
  EXPECT_EQ(run.Form().Description(), "Описание\r\n");
  EXPECT_EQ(run.CloseAndWait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DescriptionTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
