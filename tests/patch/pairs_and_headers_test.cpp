// One patch executable for several releases of a file, each with its own
// patch, and for copies with a copier's header of 512 bytes in front or
// without the one the original has: the fingerprints decide which patch goes
// where, and the apply checks that choice again as closely as the first.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "block_fixture.h"
#include "host/byte_file.h"
#include "patch/journal.h"
#include "patch/operations.h"
#include "patch/record_list.h"
#include "patch/record_writer.h"
#include "patch/write_plan.h"

namespace {

using PairsAndHeadersTest = BlockTest;

std::vector<std::string> Then(std::vector<std::string> log, const std::vector<std::string>& more) {
  log.insert(log.end(), more.begin(), more.end());
  return log;
}

Bytes Filled(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13);
  return bytes;
}

Bytes CopierHeader() {
  return Filled(512, 0x5A);
}

// Three releases of game.dat: one grown by its patch, one with a run and
// data, one cut short.
std::vector<PairBytes> Releases() {
  PairBytes first = GamePair();
  PairBytes second;
  second.name = "game.dat";
  second.original = Filled(100, 1);
  second.patch = Payload({RunRecord(10, 20, 0xEE), DataRecord(99, BytesOf("last"))});
  second.patched =
      Overwritten(Overwritten(second.original, 10, std::string(20, '\xEE')), 99, "last");
  PairBytes third;
  third.name = "game.dat";
  third.original = Filled(80, 2);
  third.patch = PatchOf({{0, "head"}});
  third.patched = Overwritten(third.original, 0, "head");
  third.patched.resize(50);
  return {first, second, third};
}

Bytes ThreeReleases() {
  const std::vector<PairBytes> releases = Releases();
  return PayloadWithBlock(releases[0], {releases[1], releases[2]});
}

TEST_F(PairsAndHeadersTest, EachReleaseTakesItsOwnPatchAndGoesBack) {
  const std::vector<PairBytes> releases = Releases();
  UseBlock(ThreeReleases());
  for (size_t i = 0; i < releases.size(); ++i) {
    SCOPED_TRACE("release " + std::to_string(i + 1));
    const PairBytes& release = releases[i];
    TestFolder folder;
    const std::string path = folder.Write("game.dat", release.original);
    EXPECT_EQ(ChooseLogged(path), kTaken);
    EXPECT_EQ(session_.Chosen->File.Verdict.Pair, i);
    EXPECT_EQ(ApplyLogged(true),
              Then({"notice Создана резервная копия файла: game.dat_backup"}, kCompleted));
    ExpectLeft(folder, {{"game.dat", release.patched}, {"game.dat_backup", release.original}});

    // Its result is known as that release's, with the way back.
    RemoveIfPresent(path + "_backup");
    window_.WillAnswerYesNo(true);
    EXPECT_EQ(ChooseLogged(path), Then({kRestoreAsk, kRestored}, kTaken));
    EXPECT_EQ(session_.Chosen->File.Verdict.Pair, i);
    ExpectLeft(folder, {{"game.dat", release.original}});
  }

  TestFolder folder;
  const Bytes none = Filled(100, 9);
  const std::string path = folder.Write("game.dat", none);
  std::vector<std::pair<std::string, Bytes>> expected;
  for (const PairBytes& release : releases) expected.emplace_back("game.dat", release.original);
  EXPECT_EQ(ChooseLogged(path),
            Then({WrongFileNotice(expected, "game.dat", none)}, kNothingChosen));
  ExpectLeft(folder, {{"game.dat", none}});
}

const std::string kHeaderPresent =
    "notice В файле game.smc есть заголовок (512 байт): патч будет применён с его учётом.";
const std::string kHeaderMissing =
    "notice В файле game.sfc нет заголовка (512 байт): патч будет применён с его учётом.";

// game.sfc without a header; game.smc with one, its fingerprints without it
// in the block too.
std::vector<PairBytes> HeaderPairs() {
  PairBytes plain = GamePair();
  plain.name = "game.sfc";
  PairBytes headered;
  headered.name = "game.smc";
  headered.original = Join({CopierHeader(), Filled(90, 3)});
  headered.patch = PatchOf({{512 + 5, "five"}, {512 + 88, "grow"}});
  headered.patched = Overwritten(Overwritten(headered.original, 512 + 5, "five"), 512 + 88, "grow");
  headered.header = 512;
  return {plain, headered};
}

Bytes Headerless(const Bytes& bytes) {
  return Bytes(bytes.begin() + 512, bytes.end());
}

TEST_F(PairsAndHeadersTest, ACopierHeaderInFrontOrMissingMovesThePatch) {
  const std::vector<PairBytes> pairs = HeaderPairs();
  const PairBytes& plain = pairs[0];
  const PairBytes& headered = pairs[1];
  UseBlock(PayloadWithBlock(plain, {headered}));
  const Bytes otherHeader = Filled(512, 0x77);
  const Bytes notTheOriginal = Join({otherHeader, Overwritten(plain.original, 63, "#")});
  struct Case {
    const char* name;
    std::string file;
    Bytes chosen;
    std::vector<std::string> log;
    int32_t shift;
    Bytes result;  // empty: refused
  } cases[] = {
      {"a header in front", "game.smc", Join({otherHeader, plain.original}),
       Then({kHeaderPresent}, kTaken), 512, Join({otherHeader, plain.patched})},
      {"the header missing", "game.sfc", Headerless(headered.original),
       Then({kHeaderMissing}, kTaken), -512, Headerless(headered.patched)},
      {"the headered original as it is", "game.smc", headered.original, kTaken, 0,
       headered.patched},
      {"512 bytes longer, not the original",
       "game.smc",
       notTheOriginal,
       Then({WrongFileNotice({{"game.sfc", plain.original}, {"game.smc", headered.original}},
                             "game.smc", notTheOriginal)},
            kNothingChosen),
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    const std::string path = folder.Write(c.file, c.chosen);
    EXPECT_EQ(ChooseLogged(path), c.log);
    if (c.result.empty()) {
      EXPECT_FALSE(session_.FileChosen());
      ExpectLeft(folder, {{c.file, c.chosen}});
      continue;
    }
    EXPECT_EQ(session_.Chosen->File.Verdict.Shift, c.shift);
    EXPECT_EQ(ApplyLogged(), kCompleted);
    ExpectLeft(folder, {{c.file, c.result}});
  }
}

// A file of 512 bytes is no header in front of an empty original, nor of
// an empty result: it is another file.
TEST_F(PairsAndHeadersTest, AHeaderAloneIsNoHeaderInFrontOfAnEmptyFile) {
  PairBytes fromNothing;
  fromNothing.name = "new.dat";
  fromNothing.patch = PatchOf({{0, "made"}});
  fromNothing.patched = BytesOf("made");
  PairBytes toNothing;
  toNothing.name = "old.dat";
  toNothing.original = Filled(30, 4);
  toNothing.patch = PatchOf({{0, "x"}});
  for (const PairBytes& pair : {fromNothing, toNothing}) {
    SCOPED_TRACE(pair.name);
    UseBlock(PayloadWithBlock(pair));
    TestFolder folder;
    const Bytes header = CopierHeader();
    const std::string path = folder.Write("game.smc", header);
    EXPECT_EQ(ChooseLogged(path),
              Then({WrongFileNotice({{pair.name, pair.original}}, "game.smc", header)},
                   kNothingChosen));
    ExpectLeft(folder, {{"game.smc", header}});
  }
}

// Between the choice and the last write the apply checks again, for every
// release and every placement: the patch executable's digest, the file's
// fingerprint and the predicted result before the first write, the journal,
// and the file as it reads back.
TEST_F(PairsAndHeadersTest, TheApplyChecksEveryPairAndPlacementAgain) {
  const std::vector<PairBytes> releases = Releases();
  const std::vector<PairBytes> headers = HeaderPairs();
  const Bytes header = Filled(512, 0x33);
  struct Placed {
    const char* name;
    std::vector<PairBytes> pairs;  // the block's
    size_t pair;
    std::string file;
    Bytes original;
    Bytes result;
    size_t untouched;  // a byte of the file that no record writes and the result keeps
  } placed[] = {
      {"release 1", releases, 0, "game.dat", releases[0].original, releases[0].patched, 0},
      {"release 2", releases, 1, "game.dat", releases[1].original, releases[1].patched, 0},
      {"release 3", releases, 2, "game.dat", releases[2].original, releases[2].patched, 10},
      {"a header in front", headers, 0, "game.smc", Join({header, headers[0].original}),
       Join({header, headers[0].patched}), 512},
      {"the header missing", headers, 1, "game.sfc", Headerless(headers[1].original),
       Headerless(headers[1].patched), 0},
  };
  enum class Trouble {
    None,
    FileChanged,
    OtherRelease,
    PatchChanged,
    WrongResult,
    NoJournal,
    ReadBackDiffers
  };
  for (const Placed& p : placed) {
    const std::vector<PairBytes> further(p.pairs.begin() + 1, p.pairs.end());
    const Bytes payload = PayloadWithBlock(p.pairs[0], further);
    CheckBlock wrong = BlockOf(p.pairs[0], further);
    Fingerprint& print = p.pair == 0 ? wrong.Patched
                                     : (p.name == std::string("the header missing")
                                            ? wrong.Pairs[p.pair - 1].Headerless->Patched
                                            : wrong.Pairs[p.pair - 1].Patched);
    print.Crc32 ^= 1;
    const Bytes wrongPayload = Join({p.pairs[0].patch, EncodeCheckBlock(wrong)});
    const Bytes changed = Overwritten(p.original, p.original.size() - 1, "~");
    // Another release's original put in the chosen one's place.
    const Bytes other = p.pairs[(p.pair + 1) % p.pairs.size()].original;
    const std::string changedNotice =
        "notice Файл " + p.file + " изменился после выбора.\r\nВыберите файл снова.";
    const std::string backupMade = "notice Создана резервная копия файла: " + p.file + "_backup";
    struct Case {
      const char* name;
      Trouble trouble;
      std::vector<std::string> log;
      Bytes result;
      bool backup;
    } cases[] = {
        {"as chosen", Trouble::None, Then({backupMade}, kCompleted), p.result, true},
        {"the file changed", Trouble::FileChanged, Then({changedNotice}, kNothingChosen), changed,
         false},
        {"another release's original in its place", Trouble::OtherRelease,
         Then({changedNotice}, kNothingChosen), other, false},
        // The choice keeps the records it listed, which are written.
        {"the patch executable changed", Trouble::PatchChanged, Then({backupMade}, kCompleted),
         p.result, true},
        {"the block names another result", Trouble::WrongResult,
         Then({"notice Патч повреждён: его записи не дают ожидаемого файла.\r\nФайл не изменён."},
              kNothingChosen),
         p.original, false},
        {"no room for the journal", Trouble::NoJournal,
         Then({"notice Не удалось создать файл " + p.file + "_journal рядом с " + p.file +
               ".\r\nФайл не изменён."},
              kNothingChosen),
         p.original, false},
#ifndef _WIN32
        // Elsewhere nobody may write the file while the apply holds it.
        {"written meanwhile",
         Trouble::ReadBackDiffers,
         {backupMade,
          "notice Файл после патча не совпадает с ожидаемым!\r\nСоздана резервная копия файла: " +
              p.file + "_backup",
          kNothingChosen[0], kNothingChosen[1]},
         {},
         true},
#endif
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.name) + ": " + c.name);
      UseBlock(c.trouble == Trouble::WrongResult ? wrongPayload : payload);
      TestFolder folder;
      const std::string path = folder.Write(p.file, p.original);
      ASSERT_EQ(ChooseLogged(path).back(), kChosenStatus);
      ASSERT_EQ(session_.Chosen->File.Verdict.Pair, p.pair);
      Bytes result = c.result;
      switch (c.trouble) {
        case Trouble::FileChanged:
          WriteFile(path, changed);
          break;
        case Trouble::OtherRelease:
          WriteFile(path, other);
          break;
        case Trouble::PatchChanged:
          UsePayload(wrongPayload);
          break;
        case Trouble::NoJournal:
          MakeFolder(path + "_journal");
          break;
        case Trouble::ReadBackDiffers:
          // Changed once the backup is made, before the first write.
          window_.OnNotice(backupMade.substr(7), [&] {
            Bytes now = ReadFile(path);
            now[p.untouched] ^= 0x01;
            WriteFile(path, now);
          });
          result = p.result;
          result[p.untouched] ^= 0x01;
          break;
        default:
          break;
      }
      EXPECT_EQ(ApplyLogged(c.backup), c.log);
      window_.ForgetNoticeActions();
      FolderContent left = {{p.file, result}};
      if (c.backup) left[p.file + "_backup"] = p.original;
      if (c.trouble == Trouble::NoJournal) left[p.file + "_journal"] = kFolderEntry;
      ExpectLeft(folder, left);
      EXPECT_EQ(session_.FileChosen(),
                c.trouble == Trouble::None || c.trouble == Trouble::PatchChanged);
    }
  }
}

// Whatever the release and the placement, what the apply's journal saves
// puts the original back: the plan written as the apply writes it, then the
// journal played back as the way out of a failed write would.
TEST_F(PairsAndHeadersTest, TheJournalOfEveryPlacementPutsTheOriginalBack) {
  const std::vector<PairBytes> releases = Releases();
  const std::vector<PairBytes> headers = HeaderPairs();
  const Bytes header = Filled(512, 0x44);
  struct Placed {
    const char* name;
    PairBytes pair;
    int32_t shift;
    Bytes original;
    Bytes result;
  } placed[] = {
      {"release 1", releases[0], 0, releases[0].original, releases[0].patched},
      {"release 2", releases[1], 0, releases[1].original, releases[1].patched},
      {"release 3, cut", releases[2], 0, releases[2].original, releases[2].patched},
      {"a header in front", headers[0], 512, Join({header, headers[0].original}),
       Join({header, headers[0].patched})},
      {"cut, a header in front", releases[2], 512, Join({header, releases[2].original}),
       Join({header, releases[2].patched})},
      {"the header missing", headers[1], -512, Headerless(headers[1].original),
       Headerless(headers[1].patched)},
  };
  for (const Placed& p : placed) {
    SCOPED_TRACE(p.name);
    TestFolder folder;
    const std::string path = folder.Write("game.dat", p.original);
    RecordTable table;
    ListRecordRows(p.pair.patch.data() + 5, p.pair.patch.size() - 5, table);
    const std::optional<uint64_t> cut = PairCheckOf(p.pair).CutTo;
    const Placement placement{
        p.shift, cut ? std::optional<uint64_t>(*cut + static_cast<uint64_t>(int64_t{p.shift}))
                     : std::nullopt};
    ByteFile file;
    file.BindName(path);
    file.OpenAsSoleWriter();
    const WritePlan plan(table, file.FileSize(), kWindowLimits, placement);
    ASSERT_TRUE(plan.Fits());
    Journal journal(path);
    ASSERT_TRUE(journal.Create());
    journal.Save(file, plan);
    WriteRecords(file, plan);
    file.Flush();
    EXPECT_EQ(ReadFile(path), p.result);
    journal.PlayBack();
    file.CloseByteFile();
    ExpectLeft(folder, {{"game.dat", p.original}});
  }
}

}  // namespace

namespace {

// Two releases that the patch makes the same file of (1.0 and 1.1, both to
// 1.2): the backup beside the result says which one the player had, and
// that one comes back; without a backup, the first one's undo data.
TEST_F(PairsAndHeadersTest, ReleasesWithTheSameResultGoBackToTheOneBackedUp) {
  PairBytes first = GamePair();
  PairBytes second;
  second.name = first.name;
  second.original = Overwritten(first.original, 30, "one-one");
  second.patched = first.patched;
  // Its patch writes what the first one's does, and its own bytes back.
  second.patch = PatchOf({{2, std::string(first.patched.begin() + 2, first.patched.begin() + 4)},
                          {30, std::string(first.patched.begin() + 30, first.patched.begin() + 37)},
                          {60, std::string(first.patched.begin() + 60, first.patched.end())}});
  UseBlock(PayloadWithBlock(first, {second}));
  struct Case {
    const char* name;
    FolderContent backups;
    Bytes comesBack;
    size_t pair;
  } cases[] = {
      {"a backup of the second", {{"game.dat_backup", second.original}}, second.original, 1},
      {"a backup of the first", {{"game.dat_backup", first.original}}, first.original, 0},
      {"no backup: the first one's undo data", {}, first.original, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    const std::string path = folder.Write("game.dat", first.patched);
    for (const auto& [name, bytes] : c.backups) folder.Write(name, bytes);
    window_.WillAnswerYesNo(true);
    EXPECT_EQ(ChooseLogged(path), Then({kRestoreAsk, kRestored}, kTaken));
    EXPECT_EQ(session_.Chosen->File.Verdict.Pair, c.pair);
    FolderContent left = c.backups;
    left["game.dat"] = c.comesBack;
    ExpectLeft(folder, left);
    // And the release that came back takes its own patch again.
    EXPECT_EQ(ApplyLogged(), kCompleted);
    left["game.dat"] = first.patched;
    ExpectLeft(folder, left);
  }
}

}  // namespace
