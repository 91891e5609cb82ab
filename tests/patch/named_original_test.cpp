// A block that names its originals: the open-file dialog offers those names
// and the one that stands in the start folder, and a file that fits none is
// told apart from them by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_fixture.h"
#include "host/host.h"
#include "patch/executable_check.h"
#include "patch/operations.h"

namespace {

using NamedOriginalTest = BlockTest;

// Closes every expected filter, whether or not the block gives names.
const std::string kAnyFile = "Any file (*.*)|*.*";

// Only the name differs from the pair passed in; the bytes and the patch stay those of like.
PairBytes Named(const std::string& name, const PairBytes& like) {
  PairBytes pair = like;
  pair.name = name;
  return pair;
}

// Another release of the same file: other bytes, another patch.
PairBytes OtherRelease(const std::string& name, char fill, size_t size) {
  // With 'a' and 10 the original is ten times "a" and the patched file "araaaaaaaa". The fill must
  // not be 'r', or the two would be equal, and the size must be at least 2 for offset 1 to lie
  // inside.
  PairBytes pair;
  pair.name = name;
  pair.original = Bytes(size, static_cast<uint8_t>(fill));
  pair.patch = PatchOf({{1, "r"}});
  pair.patched = Overwritten(pair.original, 1, "r");
  return pair;
}

TEST_F(NamedOriginalTest, TheDialogOffersEachNameAndTheOneInTheStartFolder) {
  const PairBytes game = GamePair();
  const PairBytes a = OtherRelease("a.bin", 'a', 10);
  const PairBytes b = OtherRelease("b.bin", 'b', 11);
  const PairBytes aAgain = OtherRelease("a.bin", 'c', 12);
  const PairBytes unnamed = OtherRelease("", 'd', 13);
  CheckBlock first = BlockOf(game);
  first.Version = kCheckBlockVersion;
  first.Name.clear();
  first.Undo.clear();
  const std::string any = kAnyFile;
  struct Case {
    const char* name;
    Bytes payload;
    std::vector<std::string> present;  // files made in the start folder
    std::string filter;
    std::string suggested;  // a name in the start folder, or none
  } cases[] = {
      {"no block", game.patch, {"game.dat"}, any, ""},
      {"version 1: no names", Join({game.patch, EncodeCheckBlock(first)}), {"game.dat"}, any, ""},
      {"the original there",
       PayloadWithBlock(game),
       {"game.dat"},
       "game.dat|game.dat|" + any,
       "game.dat"},
      {"the original elsewhere",
       PayloadWithBlock(game),
       {"other.dat"},
       "game.dat|game.dat|" + any,
       ""},
      {"each name once, in order",
       PayloadWithBlock(a, {b, aAgain}),
       {"b.bin"},
       "a.bin|a.bin|b.bin|b.bin|" + any,
       "b.bin"},
      {"the first that stands there",
       PayloadWithBlock(a, {b}),
       {"b.bin", "a.bin"},
       "a.bin|a.bin|b.bin|b.bin|" + any,
       "a.bin"},
      {"an original without a name",
       PayloadWithBlock(unnamed, {b}),
       {"b.bin"},
       "b.bin|b.bin|" + any,
       "b.bin"},
  };
  const std::string startDirectory = session_.StartDirectory;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UsePayload(c.payload);
    session_.OwnCheckBlock = CheckBlockOfExecutable(exePath_);
    TestFolder folder;
    for (const std::string& name : c.present) folder.Write(name, "there");
    session_.StartDirectory = folder.Folder();
    window_.ClearLog();
    ChooseCancelled();
    ChangeDirectory(startDirectory);
    session_.StartDirectory = startDirectory;
    EXPECT_EQ(window_.Log(),
              (std::vector<std::string>{
                  DialogEntry(c.filter, c.suggested.empty() ? "" : folder.Path(c.suggested)),
                  "notice Выберите оригинальный файл!"}));
  }
}

TEST_F(NamedOriginalTest, AFileThatFitsNoneIsToldByName) {
  const PairBytes game = GamePair();
  CheckBlock first = BlockOf(game);
  first.Version = kCheckBlockVersion;
  CheckBlock unnamed = BlockOf(Named("", game));
  const Bytes level(game.original.size(), 'L');
  const std::vector<std::pair<std::string, Bytes>> expected = {{"game.dat", game.original}};
  const std::vector<std::pair<std::string, Bytes>> expectedUnnamed = {{"", game.original}};
  struct Case {
    const char* name;
    Bytes payload;
    std::string notice;
  } cases[] = {
      {"version 1", Join({game.patch, EncodeCheckBlock(first)}),
       WrongFileNotice(expectedUnnamed, "", level)},
      {"version 2, named", PayloadWithBlock(game), WrongFileNotice(expected, "LEVEL.DAT", level)},
      {"version 2 without a name", Join({game.patch, EncodeCheckBlock(unnamed)}),
       WrongFileNotice(expectedUnnamed, "", level)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseBlock(c.payload);
    TestFolder folder;
    const std::string path = folder.Write("LEVEL.DAT", level);
    EXPECT_EQ(ChooseLogged(path),
              (std::vector<std::string>{c.notice, kNothingChosen[0], kNothingChosen[1]}));
    EXPECT_FALSE(session_.FileChosen());
    ExpectLeft(folder, {{"LEVEL.DAT", level}});
  }
}

// The file changed between the choice and "Патчить!": told by name.
TEST_F(NamedOriginalTest, AFileChangedSinceTheChoiceIsToldByName) {
  const PairBytes game = GamePair();
  UseBlock(PayloadWithBlock(game));
  TestFolder folder;
  const std::string path = folder.Write("game.dat", game.original);
  ASSERT_EQ(ChooseLogged(path), kTaken);
  const Bytes changed = Overwritten(game.original, 0, "x");
  WriteFile(path, changed);
  EXPECT_EQ(ApplyLogged(true),
            (std::vector<std::string>{
                "notice Файл game.dat изменился после выбора.\r\nВыберите файл снова.",
                kNothingChosen[0], kNothingChosen[1]}));
  EXPECT_FALSE(session_.FileChosen());
  ExpectLeft(folder, {{"game.dat", changed}});
}

}  // namespace
