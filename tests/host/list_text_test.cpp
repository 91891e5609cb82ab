// The program's own text and lists: what they hold after each step, that a
// literal is held without a copy, and that growth keeps what was there.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/exception.h"
#include "base/list.h"
#include "base/text.h"
#include "raised.h"

namespace {

TEST(TextTest, BuildsAndEndsWithANul) {
  Text text;
  EXPECT_TRUE(text.empty());
  EXPECT_STREQ(text.c_str(), "");
  text += "Файл ";
  text.push_back('x');
  text.append(std::string(100, 'y'));
  // The size counts bytes, not characters: four Cyrillic letters at two bytes each and a space
  // make 9, written as 5 + 4, then 1 for the x and 100 for the y's.
  EXPECT_EQ(text.size(), 5 + 4 + 1 + 100);
  EXPECT_EQ(text.c_str()[text.size()], '\0');
  EXPECT_EQ(text.view().substr(0, 10), "Файл x");
  text.resize(4);
  EXPECT_EQ(text, "Фа");
  text.resize(6);
  // Growing from 4 to 6 fills with NUL bytes. The expected view needs its explicit length, since a
  // plain literal would be measured only up to the first NUL.
  EXPECT_EQ(text, std::string_view("Фа\0\0", 6));
  text.clear();
  EXPECT_EQ(text, "");
  EXPECT_STREQ(text.c_str(), "");
}

TEST(TextTest, AppendsAPartOfItself) {
  Text text = "abcdefgh";
  // The argument points into the text's own storage, so growth must keep the old bytes readable
  // until they are copied. Six rounds of "cde" take 8 bytes to 26.
  for (int i = 0; i < 6; ++i) text.append(text.view().substr(2, 3));  // grows while it reads
  EXPECT_EQ(text, "abcdefghcdecdecdecdecdecde");
  // Source and destination overlap here: bytes 3 to 6 move to the front of the same text.
  text.assign(text.view().substr(3, 4));
  EXPECT_EQ(text, "defg");
}

// Comparing data() with the array's address shows whether the bytes are shared. A copy still
// points at the literal, while a text that is changed must first move to storage of its own.
TEST(TextTest, ALiteralIsHeldWithoutACopy) {
  static const char kLiteral[] = "Out of memory";
  const Text literal = Text::Literal(kLiteral);
  EXPECT_EQ(literal.data(), kLiteral);
  const Text copy = literal;
  EXPECT_EQ(copy.data(), kLiteral);
  Text changed = literal;
  changed += "!";
  EXPECT_EQ(changed, "Out of memory!");
  EXPECT_NE(changed.data(), kLiteral);
  Text cut = literal;
  // The shorter text needs a NUL after "Out", where the literal has a space, so cutting must not
  // write into the shared array.
  cut.resize(3);
  EXPECT_EQ(cut, "Out");
  EXPECT_STREQ(cut.c_str(), "Out");
  // Room for less than it holds: the copy it grows into holds all of it.
  Text reserved = literal;
  reserved.reserve(2);
  EXPECT_EQ(reserved, "Out of memory");
  EXPECT_STREQ(reserved.c_str(), "Out of memory");
  EXPECT_STREQ(kLiteral, "Out of memory");
}

TEST(TextTest, MovesAndCopiesAndMeetsTheStandardString) {
  Text a = "first";
  Text b = std::move(a);
  EXPECT_EQ(b, "first");
  EXPECT_TRUE(a.empty());
  a = b;
  EXPECT_EQ(a, b);
  const std::string standard = a;
  EXPECT_EQ(standard, "first");
  EXPECT_EQ(Text(standard), standard);
  // Joined takes Text, literals and std::string side by side, and an empty piece adds nothing.
  EXPECT_EQ(Joined({a, "+", standard, ""}), "first+first");
}

// Two or three parts, each kind of part, an empty one anywhere.
TEST(TextTest, JoinsTwoOrThreePartsInOrder) {
  const Text text = "ab";
  const std::string standard = "cd";
  EXPECT_EQ(Joined(text, "-"), "ab-");
  EXPECT_EQ(Joined("", standard), "cd");
  EXPECT_EQ(Joined(text, "", ""), "ab");
  EXPECT_EQ(Joined("x", text, standard), "xabcd");
  EXPECT_EQ(Joined(standard, DecimalText(-12), text), "cd-12ab");
  EXPECT_EQ(Joined("", "", ""), "");
}

TEST(ListTest, GrowsOneByOneAndKeepsWhatItHeld) {
  List<uint32_t> list;
  for (uint32_t i = 0; i < 1000; ++i) list.push_back(i * 3);
  ASSERT_EQ(list.size(), 1000u);
  for (uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(list[i], i * 3);
  // Elements 10 to 14 are the source, so the last one appended is 14 * 3 = 42, even if the list
  // has to grow while copying from itself.
  list.append(list.data() + 10, 5);  // from itself
  EXPECT_EQ(list.back(), 14u * 3);
  list.resize(2000);
  EXPECT_EQ(list[1999], 0u);
  list.clear();
  EXPECT_TRUE(list.empty());
}

TEST(ListTest, NewElementsAreValueInitialised) {
  struct Row {
    uint32_t a = 7;
    uint8_t b = 9;
  };
  List<Row> rows;
  rows.resize(3);
  for (const Row& row : rows) {
    // Zero-filled memory would give 0 here; the members' default initialisers must run for
    // elements that resize adds.
    EXPECT_EQ(row.a, 7u);
    EXPECT_EQ(row.b, 9);
  }
}

TEST(ListTest, ComparesAndConvertsAsBytes) {
  const ByteList bytes{1, 2, 3};
  const std::vector<uint8_t> standard = bytes;
  EXPECT_EQ(standard, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(bytes == ByteList(standard));
  EXPECT_TRUE(bytes == standard);
  // A shorter list with the same leading bytes is not equal.
  EXPECT_FALSE(bytes == ByteList({1, 2}));
  ByteList copy;
  copy = bytes;
  copy[0] = 9;
  EXPECT_EQ(bytes[0], 1);
}

TEST(ListTest, AnIndexPastTheEndIsARangeCheckError) {
  List<int> list{1, 2};
  EXPECT_EQ(list.at(1), 2);
  // With two elements the valid indexes are 0 and 1, so 2 is the first one refused.
  const auto error = Raised([&] { list.at(2); });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Kind, ExceptionKind::RangeCheck);
  EXPECT_EQ(error->Message, "Range check error");
}

TEST(ObjectListTest, CopiesMovesAndEndsItsElements) {
  ObjectList<Text> texts;
  for (int i = 0; i < 100; ++i) texts.push_back(Joined({"text ", DecimalText(i)}));
  ObjectList<Text> copy = texts;
  // Changing the source after the copy shows that the copied elements own their text.
  texts[5] += " changed";
  EXPECT_EQ(copy[5], "text 5");
  EXPECT_EQ(texts[5], "text 5 changed");
  ObjectList<Text> moved = std::move(texts);
  EXPECT_TRUE(texts.empty());
  EXPECT_EQ(moved.size(), 100u);
  EXPECT_EQ(moved.back(), "text 99");
  // Assigning over a filled list replaces its elements: "text 5" becomes "text 5 changed".
  copy = moved;
  EXPECT_EQ(copy[5], "text 5 changed");
  const ObjectList<Text> listed{"a", "b"};
  EXPECT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1], "b");
}

}  // namespace
