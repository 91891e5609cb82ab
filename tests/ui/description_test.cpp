// The description shown at start-up: how the description file's bytes
// become the box's text, the exe base name, and the built-in summary.
#include "base/description.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "host/host.h"

namespace {

using namespace std::string_literals;

struct DisplayCase {
  const char* name;
  std::string bytes;
  std::string shown;
};
void PrintTo(const DisplayCase& c, std::ostream* out) {
  *out << c.name;
}

const DisplayCase kDisplayCases[] = {
    {"Empty", "", ""},
    {"AsciiWithCrLf", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
    {"BareLineFeeds", "one\ntwo\n\nthree", "one\r\ntwo\r\n\r\nthree"},
    {"LeadingLineFeed", "\nx", "\r\nx"},
    {"MixedLineEnds", "a\r\nb\nc\r\n", "a\r\nb\r\nc\r\n"},
    {"LoneCarriageReturnStays", "a\rb", "a\rb"},
    {"EndsBeforeFirstNul", "before\0after\n"s, "before"},
    {"NulFirst", "\0text"s, ""},
    {"Cp1251Letters",
     "\xCF\xE0\xF2\xF7 \xB9"
     "1\n",
     "Патч №1\r\n"},
    {"Cp1251LineFeedAfterCyrillic", "\xC0\n\xFF", "А\r\nя"},
    {"Cp1251ByteWithoutCharacter", "\x98", "\xC2\x98"},
    {"Utf8WithoutMark", "Патч готов\n", "Патч готов\r\n"},
    {"Utf8FourByteSequence", "\xF0\x9F\x99\x82", "\xF0\x9F\x99\x82"},
    {"Utf8MarkDropped", "\xEF\xBB\xBFtext", "text"},
    {"Utf8MarkWithCyrillic", "\xEF\xBB\xBF\xD0\x90\n", "А\r\n"},
    {"Utf8MarkThenNulCut", "\xEF\xBB\xBF\xD0\x90\0\xD0\x91"s, "А"},
    // After a mark, what is not UTF-8 is replaced rather than read as 1251.
    {"Utf8MarkWithBrokenByte",
     "\xEF\xBB\xBF"
     "a\xFF"
     "b",
     "a\xEF\xBF\xBD"
     "b"},
    // Without a mark, one broken sequence makes the whole text 1251.
    {"TruncatedSequenceMeans1251", "\xD0\x90\xD0", "РђР"},
    {"OverlongFormMeans1251", "\xC0\xAF", "АЇ"},
    {"SurrogateMeans1251", "\xED\xA0\x80", "н\u00A0Ђ"},
    {"AboveUnicodeMeans1251", "\xF4\x90\x80\x80", "фђЂЂ"},
    // What Notepad saves as "Unicode" (little-endian) and "Unicode big endian".
    {"Utf16LittleEndian", "\xFF\xFE\x1F\x04\x30\x04\n\0!\0"s, "Па\r\n!"},
    {"Utf16BigEndian", "\xFE\xFF\x04\x1F\x04\x30\0\n\0!"s, "Па\r\n!"},
    {"Utf16MarkOnly", "\xFF\xFE", ""},
    {"Utf16PairGivesOneCharacter", "\xFF\xFE\x3D\xD8\x42\xDE"s, "\xF0\x9F\x99\x82"},
    {"Utf16PairBigEndian", "\xFE\xFF\xD8\x3D\xDE\x42"s, "\xF0\x9F\x99\x82"},
    {"Utf16UnpairedSurrogatesReplaced",
     "\xFF\xFE"
     "a\0\x3D\xD8"
     "b\0\x42\xDE\x3D\xD8"s,
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"Utf16OddLastByteDropped",
     "\xFF\xFE"
     "a\0b"s,
     "a"},
    {"Utf16EndsBeforeFirstNulUnit",
     "\xFF\xFE"
     "a\0\0\0b\0"s,
     "a"},
    // A zero byte inside a unit is no NUL.
    {"Utf16ZeroBytesInsideUnits", "\xFF\xFE\0\x04\x01\0"s, "\xD0\x80\x01"},
};

class DescriptionDisplayTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(DescriptionDisplayTest, ShowsTheBytesAsText) {
  EXPECT_EQ(DescriptionForDisplay(GetParam().bytes), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Bytes, DescriptionDisplayTest, testing::ValuesIn(kDisplayCases),
                         [](const auto& info) { return std::string(info.param.name); });

std::string Lines(size_t count, size_t length, char letter = 'w') {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += std::string(length, letter) + "\r\n";
  return text;
}

// Where two long texts part, rather than both of them.
std::string Difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return "differs at byte " + std::to_string(at) + " (" + std::to_string(got.size()) + " bytes, " +
         std::to_string(want.size()) + " wanted)";
}

const std::string kClosing = "\r\n\r\n[…] Полный текст — в файле fix.txt";

// What the box is given of a long description: whole up to 16,384
// characters (a line break counting as one) and 4,096 a paragraph; beyond,
// the beginning and a line that names the file, or a mark alone for a text
// that came from no file.
TEST(DescriptionWithinLimits, ShowsTheBeginningOfWhatIsTooLong) {
  std::string cyrillic;
  for (int i = 0; i < 5000; ++i) cyrillic += "ж";
  std::string cyrillicLines;
  for (int i = 0; i < 128; ++i) cyrillicLines += cyrillic.substr(0, 127 * 2) + "\r\n";
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
    const char* file = "fix.txt";
  } cases[] = {
      {"short", "Патч\r\nдля игры", "Патч\r\nдля игры"},
      {"empty", "", ""},
      {"16,384 characters in short lines", Lines(128, 127), Lines(128, 127)},
      {"a paragraph of 4,096 characters", std::string(4096, 'p') + "\r\nend",
       std::string(4096, 'p') + "\r\nend"},
      {"one character more, cut after the last whole line", Lines(128, 127) + "x",
       Lines(127, 127) + std::string(127, 'w') + kClosing},
      {"20 MiB of short lines", Lines(140000, 148),
       Lines(109, 148).substr(0, 109 * 150 - 2) + kClosing},
      {"1 MiB in one paragraph", std::string(1 << 20, 'p'), std::string(4096, 'p') + kClosing},
      {"a long paragraph after a short one", "intro\r\n" + std::string(5000, 'p') + "\r\nmore",
       "intro\r\n" + std::string(4096, 'p') + kClosing},
      {"characters, not bytes", "a" + cyrillic, "a" + cyrillic.substr(0, 4095 * 2) + kClosing},
      {"16,384 Cyrillic characters in short lines", cyrillicLines, cyrillicLines},
      {"from no file, the mark alone", std::string(5000, 'p'),
       std::string(4096, 'p') + "\r\n\r\n[…]", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Difference(DescriptionWithinLimits(c.text, c.file), c.shown), "") << c.name;
  }
}

// Only the beginning of a long file counts, and the box gets what that
// beginning decoded and then cut gives. The encoding is decided by the bytes
// that count: a broken UTF-8 sequence among them makes the text 1251, one
// beyond them decides nothing, and neither does a character their end cuts
// in two.
TEST(DescriptionForBox, IsTheBeginningDecodedThenCut) {
  std::string utf8;
  while (utf8.size() < 200000) utf8 += "Строка описания патча\n";
  std::string zhe;
  for (int i = 0; i < 40000; ++i) zhe += "ж";
  std::string utf16le = "\xFF\xFE";
  for (int i = 0; i < 40000; ++i) utf16le += "\x16\x04\n\0"s;
  std::string utf16be = "\xFE\xFF";
  for (int i = 0; i < 40000; ++i) utf16be += "\x04\x16\0\n"s;
  struct Case {
    const char* name;
    std::string bytes;
    std::string decodedLike;  // what DescriptionForDisplay decodes the same way
  } cases[] = {
      {"UTF-8 lines", utf8, utf8},
      {"UTF-8 broken beyond what counts", utf8 + "\xD0", utf8},
      {"UTF-8 broken where it counts", "\xD0" + utf8, "\xD0" + utf8},
      {"UTF-8 cut inside a character", zhe, zhe},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + utf8, "\xEF\xBB\xBF" + utf8},
      {"1251", std::string(70000, '\xE0'), std::string(70000, '\xE0')},
      {"UTF-16 little-endian", utf16le, utf16le},
      {"UTF-16 big-endian", utf16be, utf16be},
      {"a NUL early", std::string(100, 'a') + '\0' + utf8, std::string(100, 'a')},
      {"short", "short", "short"},
  };
  static_assert(kDescriptionBytesRead % 2 == 1, "the cut falls inside a two-byte character");
  for (const Case& c : cases) {
    const std::string want =
        DescriptionWithinLimits(DescriptionForDisplay(c.decodedLike), "fix.txt");
    EXPECT_EQ(Difference(DescriptionForBox(c.bytes, "fix.txt"), want), "") << c.name;
    // As set-up reads it: no more than what counts.
    const std::string read = c.bytes.substr(0, kDescriptionBytesRead);
    EXPECT_EQ(Difference(DescriptionForBox(read, "fix.txt"), want), "") << c.name << ", as read";
  }
}

// Every description of up to 16 KiB in lines of a usual length is shown
// whole, whatever its encoding and line ends.
TEST(DescriptionForBox, ShowsEveryDescriptionOf16KiBWhole) {
  const auto filled = [](const std::string& line, size_t size) {
    std::string text;
    while (text.size() + line.size() <= size) text += line;
    return text;
  };
  std::string cyrillic;
  for (int i = 0; i < 30; ++i) cyrillic += "ж";
  std::string utf16 = "\xFF\xFE";
  for (int i = 0; i < 60; ++i) utf16 += "\x16\x04"s;
  utf16 += "\n\0"s;
  const std::string texts[] = {
      filled(std::string(60, 'a') + "\r\n", 16384),
      filled(std::string(60, 'a') + "\n", 16384),
      filled(std::string(4096, 'a') + "\n", 16384),
      filled(std::string(60, '\xE0') + "\n", 16384),
      filled(cyrillic + "\n", 16384),
      "\xFF\xFE" + filled(utf16.substr(2), 16382),
  };
  for (const std::string& bytes : texts) {
    ASSERT_LE(bytes.size(), 16384u);
    EXPECT_EQ(Difference(DescriptionForBox(bytes, "fix.txt"), DescriptionForDisplay(bytes)), "")
        << bytes.substr(0, 8);
  }
}

// Every byte from 0x80 up except 0x98, against the code page as Python's
// codec gives it.
TEST(DescriptionCodePage, MapsTheWholeUpperHalf) {
  std::string bytes;
  for (int b = 0x80; b <= 0xFF; ++b) {
    if (b != 0x98) bytes.push_back(static_cast<char>(b));
  }
  EXPECT_EQ(DescriptionForDisplay(bytes),
            "ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏђ‘’“”•–—™љ›њќћџ\u00A0ЎўЈ¤Ґ¦§Ё©Є«¬\u00AD®Ї°±Ііґµ¶·ё№є»јЅѕї"
            "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя");
}

struct BaseNameCase {
  const char* path;
  const char* baseName;
};

TEST(ExeBaseName, DropsTheDirectoryAndTheLastExtension) {
  const BaseNameCase cases[] = {
      {"C:\\games\\fix.exe", "fix"},   {"C:\\games\\my.patch.exe", "my.patch"},
      {"D:/mixed\\FIX.EXE", "FIX"},    {"C:\\dotted.dir\\noext", "noext"},
      {"E:trailing.", "trailing"},     {"fix.exe", "fix"},
      {"C:\\games\\Патч.exe", "Патч"},
  };
  for (const BaseNameCase& c : cases) EXPECT_EQ(ExeBaseName(c.path), c.baseName) << c.path;
}

TEST(BuiltInSummary, ReadsAsSixLines) {
  std::string shown;
  for (const Text& piece : BuiltInSummary(169472, "my.patch")) shown += piece;
  EXPECT_EQ(shown,
            " Патч создан программой Morvane tesselk!\r\n"
            "\r\n"
            " Параметры:\r\n"
            " Дата создания патча: 1/4/2015 4:39:29     \r\n"
            " Размер патча: 169472 байт\r\n"
            " Имя патча: my.patch.exe");
}

TEST(BuiltInSummary, WritesTheSizeInFull) {
  const struct {
    uint64_t size;
    const char* line;
  } cases[] = {
      {0, " Размер патча: 0 байт\r\n"},
      {7, " Размер патча: 7 байт\r\n"},
      {4294967296, " Размер патча: 4294967296 байт\r\n"},
      {18446744073709551615u, " Размер патча: 18446744073709551615 байт\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(BuiltInSummary(c.size, "x")[3], c.line) << c.size;
}

TEST(BuiltInSummary, AlwaysEndsInDotExe) {
  EXPECT_EQ(BuiltInSummary(1, "FIX")[4], " Имя патча: FIX.exe");
  EXPECT_EQ(BuiltInSummary(1, "noext")[4], " Имя патча: noext.exe");
}

}  // namespace
