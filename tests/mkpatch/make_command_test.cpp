// "mkpatch make": patch executables made in one step from ORIGINAL MODIFIED
// pairs, applied with "mkpatch apply" (the program's own operations) to
// each original, which must come out as its modified file byte for byte;
// "info" tells every pair, "extract --pair" gives each pair's patch as
// "create" makes it, and the way back gives each original again.
#include <gtest/gtest.h>

#include "base/texts.h"
#include "host/host.h"
#include "patch/check_block.h"
#include "patch/operations.h"
#include "patch/payload_image.h"
#include "patch/working_copy.h"
#include "payload_bytes.h"
#include "pe_stub.h"
#include "scripted_window.h"
#include "test_files.h"
#include "tool_test_support.h"

namespace {

using mkpatch_test::RunTool;
using mkpatch_test::ToolRun;

// An IPS patch ends with the three letters EOF. Read as a 24-bit record offset they are this
// number, 4,542,278, so a record that started here would be taken for the end of the patch. That
// is why a change at exactly this byte has its own case below.
constexpr size_t kEof = 0x454F46;
constexpr size_t kHeader = 512;

// Bytes that repeat only every 64,256: no shift by a copier's header makes
// them the same. Made a period at a time, so that 16 MiB come quickly.
std::string Pattern(size_t size, int seed) {
  // Over one period i * 31 moves by a multiple of 256 and i / 251 by exactly 256, so the formula
  // returns to the same values and the period can be copied. A shift by 512 leaves i * 31 the same
  // modulo 256 but raises i / 251 by 2 or 3, so each byte differs from the one a header further
  // on. Different seeds less than 256 apart give files that differ at every byte.
  constexpr size_t kPeriod = 251 * 256;
  std::string period(kPeriod, '\0');
  for (size_t i = 0; i < kPeriod; ++i) {
    period[i] = static_cast<char>((i * 31 + i / 251 + static_cast<size_t>(seed)) % 256);
  }
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) bytes.append(period, 0, std::min(kPeriod, size - bytes.size()));
  return bytes;
}

// Overwrites bytes from the given position and keeps the size, unless the new text runs past the
// end: then the string grows. In SeveralPairs 15 bytes written at 4990 of 5000 give 5005. A
// position beyond the end throws.
std::string Changed(std::string bytes, size_t at, const std::string& with) {
  bytes.replace(at, with.size(), with);
  return bytes;
}

// A byte changed every eight: as many one-byte records.
std::string EveryEighthChanged(std::string bytes, size_t count) {
  // The complement never equals the byte it replaces, so each step is a real change, with seven
  // untouched bytes before the next one. The caller must give at least count * 8 bytes: for 23,077
  // changes the last one is at 184,611 of 184,616.
  for (size_t i = 0; i < count; ++i) bytes[i * 8 + 3] = static_cast<char>(~bytes[i * 8 + 3]);
  return bytes;
}

struct Pair {
  std::string Original;
  std::string Modified;
};

// The fields are filled by position in the table below, so their order matters. Pairs is a plain
// function pointer, which a lambda converts to only while it captures nothing.
struct MakeCase {
  const char* Name;
  // Made when the case runs, not when the tests start.
  std::vector<Pair> (*Pairs)();
  // For a pair whose original may carry a copier's header: the copies with
  // one more header and without the header are patched too.
  bool Headered = false;
  uint64_t Records = 0;  // records in the first pair's patch, when it matters
};

// The size is what marks a file that may have a copier's header: 512 bytes over a multiple of
// 1024, here 7,680 = 7 * 1024 + 512. Another size would make the headered cases fail.
std::string Headered() {
  return Pattern(kHeader + 7 * 1024, 9);
}

const MakeCase kCases[] = {
    {"Growth",
     [] {
       // The result is 3,048 bytes. The 40 zeros lie wholly past the original's end, where a file
       // that is merely extended would hold zeros too, so the text behind them shows whether
       // growth lands at the right offset.
       return std::vector<Pair>{
           {Pattern(3000, 1), Pattern(3000, 1) + std::string(40, '\0') + "new tail"}};
     }},
    {"Shrink",
     [] {
       // The change at 100 lies inside the 5,000 bytes that stay, so this pair needs both a record
       // and a cut.
       return std::vector<Pair>{
           {Pattern(9000, 2), Changed(Pattern(9000, 2), 100, "fix").substr(0, 5000)}};
     }},
    {"ShrinkToNothing",
     [] {
       return std::vector<Pair>{{Pattern(700, 3), ""}};
     }},
    {"FromNothing",
     [] {
       return std::vector<Pair>{{"", "a file of its own"}};
     }},
    {"AtTheTerminatorOffset",
     [] {
       // The byte the pattern holds at this offset is not an E, so the first difference falls
       // exactly on the offset that no record may start at. The 64 bytes behind it keep the change
       // inside the file.
       return std::vector<Pair>{
           {Pattern(kEof + 64, 4), Changed(Pattern(kEof + 64, 4), kEof, "EOF!")}};
     }},
    {"OneByteRecords",
     [] {
       return std::vector<Pair>{
           {Pattern(23077 * 8, 5), EveryEighthChanged(Pattern(23077 * 8, 5), 23077)}};
     },
     false, 23077},
    {"SixteenMiB",
     [] {
       // The last nine bytes are overwritten without growth. They start at 16,777,207, still
       // within the 24 bits of a record's offset, so both ends of the offset range are written in
       // one patch.
       const std::string original = Pattern(16 << 20, 6);
       return std::vector<Pair>{
           {original, Changed(Changed(original, 5, "start"), (16 << 20) - 9, "the end!!")}};
     }},
    {"SeveralPairs",
     [] {
       // One pair keeps its size, one grows by 5 bytes and one is cut to 2,500. The three
       // originals differ from one another, as they must: make refuses two pairs of one original.
       return std::vector<Pair>{
           {Pattern(4000, 7), Changed(Pattern(4000, 7), 10, "release 1")},
           {Pattern(5000, 8), Changed(Pattern(5000, 8), 4990, "release 2 grows")},
           {Pattern(6000, 9), Pattern(6000, 9).substr(0, 2500)}};
     }},
    {"HeaderedOriginal",
     [] {
       // Both changes lie past byte 512, so the header is left alone and the same records can
       // serve a copy without it, each 512 bytes earlier.
       return std::vector<Pair>{
           {Headered(), Changed(Changed(Headered(), 600, "fixed"), 4000, "too")}};
     },
     true},
    {"HeaderedOriginalGrows",
     [] {
       return std::vector<Pair>{{Headered(), Headered() + "more"}};
     },
     true},
    {"HeaderedOriginalShrinks",
     [] {
       return std::vector<Pair>{{Headered(), Headered().substr(0, 3000)}};
     },
     true},
    // Nor do a header alone and a result cut to its header: every empty
    // file would be the one without its header.
    {"OriginalOfAHeaderAlone",
     [] {
       return std::vector<Pair>{{Pattern(kHeader, 9), Pattern(kHeader, 9) + "grown"}};
     }},
    {"HeaderedOriginalCutToItsHeader",
     [] {
       return std::vector<Pair>{{Headered(), Headered().substr(0, kHeader)}};
     }},
    // A patch that writes into the header's bytes gets no headerless fingerprints.
    {"HeaderSizedOriginalChangedAtTheStart",
     [] {
       return std::vector<Pair>{{Headered(), Changed(Headered(), 100, "early")}};
     }},
};

// SetUp runs the whole make command for the case, and the checks then read its output and fix.exe.
// They share one folder, so the names they write (copy.dat, patched.dat, create1.ips) must stay
// clear of the names of the pairs.
class MakeRoundTrip : public testing::TestWithParam<MakeCase> {
 protected:
  void SetUp() override {
    pairs_ = GetParam().Pairs();
    stub_ = folder_.Write("tesselk.exe", MakeStub());
    // The command line becomes: make, then original and modified of each pair in turn, then the
    // options. File names count from 1, as the tool's pair numbers do, so game2.dat belongs to
    // pair 2.
    std::vector<std::string> arguments{"make"};
    for (size_t i = 0; i < pairs_.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      originals_.push_back(folder_.Write("game" + n + ".dat", pairs_[i].Original));
      modifieds_.push_back(folder_.Write("game" + n + "-fixed.dat", pairs_[i].Modified));
      arguments.insert(arguments.end(), {originals_.back(), modifieds_.back()});
    }
    arguments.insert(arguments.end(), {"-o", folder_.Path("fix.exe"), "--stub", stub_});
    // The result is only kept here; the test itself asserts the status before it looks at anything
    // else.
    made_ = RunTool(arguments);
  }

  // The file made by "mkpatch apply fix.exe" of a copy with these bytes.
  std::string Applied(const std::string& bytes, const std::string& name) {
    // Apply changes the file in place, so it gets a fresh copy and the originals stay whole for
    // the later checks. A failed run is only recorded, since a function that returns a value
    // cannot use ASSERT; the comparison by the caller then goes on with whatever the copy holds.
    const std::string copy = folder_.Write(name, bytes);
    const ToolRun run = RunTool({"apply", folder_.Path("fix.exe"), copy});
    EXPECT_EQ(run.Status, 0) << name << ": " << run.Err;
    return ReadText(copy);
  }

  // An ASSERT that fails inside one of these leaves only that function, and the remaining checks
  // still run. Each opens with a SCOPED_TRACE so that a failure tells which part it came from.
  void CheckApplied();
  void CheckTheBlock();
  void CheckInfoAndExtract();
  void CheckWayBack();

  TestFolder folder_;
  std::vector<Pair> pairs_;
  std::string stub_;
  std::vector<std::string> originals_;
  std::vector<std::string> modifieds_;
  ToolRun made_;
};

// One executable a case, made once: each check is a part of the test.
TEST_P(MakeRoundTrip, PatchesEachOriginalAndTellsAndGivesBackEachPair) {
  ASSERT_EQ(made_.Status, 0) << made_.Err;
  CheckApplied();
  CheckTheBlock();
  CheckInfoAndExtract();
  CheckWayBack();
}

void MakeRoundTrip::CheckApplied() {
  SCOPED_TRACE("mkpatch apply");
  const MakeCase& c = GetParam();
  for (size_t i = 0; i < pairs_.size(); ++i) {
    const Pair& pair = pairs_[i];
    EXPECT_TRUE(Applied(pair.Original, "copy.dat") == pair.Modified) << "pair " << i + 1;
    EXPECT_NE(made_.Out.find("  checked: the program makes " + modifieds_[i] + " of " +
                             originals_[i] + "\n"),
              std::string::npos)
        << made_.Out;
    if (!c.Headered) continue;
    // A copy with a copier's header in front, and one without the header.
    const std::string header(kHeader, '\x5A');
    EXPECT_TRUE(Applied(header + pair.Original, "with-header.dat") == header + pair.Modified);
    EXPECT_TRUE(Applied(pair.Original.substr(kHeader), "without-header.dat") ==
                pair.Modified.substr(kHeader));
  }
}

void MakeRoundTrip::CheckTheBlock() {
  SCOPED_TRACE("the block");
  const MakeCase& c = GetParam();
  const std::string exe = ReadText(folder_.Path("fix.exe"));
  const std::optional<CheckBlock> block =
      CheckBlockOfBytes(reinterpret_cast<const uint8_t*>(exe.data()), exe.size());
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->Version, kCheckBlockVersion2);
  // The block keeps its first pair apart and only the further ones in Pairs, so pair i of the test
  // is Pairs[i - 1], and a block of one pair has an empty list. This is an ASSERT because the loop
  // indexes by it.
  ASSERT_EQ(block->Pairs.size() + 1, pairs_.size());
  for (size_t i = 0; i < pairs_.size(); ++i) {
    const PairCheck pair = i == 0 ? block->First() : PairCheck(block->Pairs[i - 1]);
    const Pair& files = pairs_[i];
    EXPECT_EQ(pair.Name, NamePart(originals_[i]));
    EXPECT_EQ(pair.Original, FingerprintOf(files.Original));
    EXPECT_EQ(pair.Patched, FingerprintOf(files.Modified));
    const bool shorter = files.Modified.size() < files.Original.size();
    // A cut is stored only when the result is shorter: 5,000 for Shrink, nothing for equal or
    // greater sizes. ShrinkToNothing must give a cut to 0, which is not the same as no cut.
    EXPECT_EQ(pair.CutTo, shorter ? std::optional<uint64_t>(files.Modified.size()) : std::nullopt);
    // This holds for an empty original as well: undo data is never empty when it was asked for,
    // even with no bytes to save.
    EXPECT_FALSE(pair.Undo.empty());
    ASSERT_EQ(pair.Headerless.has_value(), c.Headered);
    if (c.Headered) {
      EXPECT_EQ(pair.Headerless->HeaderSize, kHeader);
      EXPECT_EQ(pair.Headerless->Original, FingerprintOf(files.Original.substr(kHeader)));
      EXPECT_EQ(pair.Headerless->Patched, FingerprintOf(files.Modified.substr(kHeader)));
    }
  }
}

void MakeRoundTrip::CheckInfoAndExtract() {
  SCOPED_TRACE("info and extract");
  const MakeCase& c = GetParam();
  const ToolRun info = RunTool({"info", folder_.Path("fix.exe")});
  ASSERT_EQ(info.Status, 0) << info.Err;
  EXPECT_NE(info.Out.find("bytes, version 2\n"), std::string::npos) << info.Out;
  for (size_t i = 0; i < pairs_.size(); ++i) {
    // The first pair's lines are indented by two spaces and have no heading of their own; later
    // pairs stand under a "pair 2:" line and are indented by four.
    const std::string indent = i == 0 ? "  " : "    ";
    EXPECT_NE(info.Out.find(indent + "name: " + NamePart(originals_[i]) + "\n"), std::string::npos)
        << info.Out;
    if (i > 0) {
      EXPECT_NE(info.Out.find("\n  pair " + std::to_string(i + 1) + ": "), std::string::npos)
          << info.Out;
    }
    const std::string n = std::to_string(i + 1);
    const ToolRun create = RunTool(
        {"create", originals_[i], modifieds_[i], "-o", folder_.Path("create" + n + ".ips")});
    ASSERT_EQ(create.Status, 0) << create.Err;
    const ToolRun extract = RunTool({"extract", "--pair", n, folder_.Path("fix.exe"), "-o",
                                     folder_.Path("extract" + n + ".ips")});
    ASSERT_EQ(extract.Status, 0) << extract.Err;
    EXPECT_TRUE(ReadText(folder_.Path("extract" + n + ".ips")) ==
                ReadText(folder_.Path("create" + n + ".ips")))
        << "pair " << n;
  }
  // The line break and the two spaces in front make the match start at the number, so a longer
  // count that merely ends in these digits does not pass. The message is cut short because the
  // listing may be long.
  if (c.Records != 0) {
    EXPECT_NE(info.Out.find("\n  " + std::to_string(c.Records) + " records ("), std::string::npos)
        << info.Out.substr(0, 300);
  }
  const std::string beyond = std::to_string(pairs_.size() + 1);
  const ToolRun none =
      RunTool({"extract", "--pair", beyond, folder_.Path("fix.exe"), "-o", folder_.Path("x.ips")});
  EXPECT_EQ(none.Status, 1);
  // A search backwards from position 0 can match only at the start, so this tests a prefix and
  // leaves the rest of the message open. For three pairs the number asked for is 4.
  EXPECT_EQ(none.Err.rfind(
                "mkpatch: error: " + folder_.Path("fix.exe") + ": has no pair " + beyond + ": ", 0),
            0u)
      << none.Err;
}

// The way back: the player says yes to having the original back, and the
// block's undo data gives it, or a backup beside the file that is the
// original, which comes first.
void MakeRoundTrip::CheckWayBack() {
  SCOPED_TRACE("the way back");
  Session session;
  session.StartDirectory = CurrentDirectory();
  SetPatchExecutablePath(folder_.Path("fix.exe"));
  for (const bool fromBackup : {false, true}) {
    for (size_t i = 0; i < pairs_.size(); ++i) {
      const std::string patched = folder_.Write("patched.dat", pairs_[i].Modified);
      if (fromBackup) folder_.Write("patched.dat_backup", pairs_[i].Original);
      ScriptedWindow window;
      window.WillAnswerYesNo(true);
      ChooseNamedFile(window, session, patched);
      EXPECT_EQ(window.Notices(), std::vector<std::string>{std::string(kRestoredNotice)})
          << "pair " << i + 1 << (fromBackup ? " from its backup" : " from the undo data");
      EXPECT_TRUE(ReadText(patched) == pairs_[i].Original)
          << "pair " << i + 1 << (fromBackup ? " from its backup" : " from the undo data");
    }
  }
  SetPatchExecutablePath("");
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pairs, MakeRoundTrip, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// For single runs whose outcome differs from test to test: Make returns the result without judging
// it, since many of these runs must fail. The output is always fix.exe in the test's folder.
class MakeCommand : public testing::Test {
 protected:
  ToolRun Make(std::vector<std::string> files, std::vector<std::string> options = {},
               const std::string& stub = MakeStub()) {
    std::vector<std::string> arguments{"make"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    arguments.insert(arguments.end(),
                     {"-o", folder_.Path("fix.exe"), "--stub", folder_.Write("tesselk.exe", stub)});
    arguments.insert(arguments.end(), options.begin(), options.end());
    return RunTool(arguments);
  }
  // Reads the executable anew at each call, so it tells of the latest run. It is empty when no
  // block is found, so it may be dereferenced only after a run that succeeded.
  std::optional<CheckBlock> Block() const {
    const std::string exe = ReadText(folder_.Path("fix.exe"));
    return CheckBlockOfBytes(reinterpret_cast<const uint8_t*>(exe.data()), exe.size());
  }

  TestFolder folder_;
};

TEST_F(MakeCommand, WithoutUndoDataGivesNoOriginalBackButFromABackup) {
  const std::string original = Pattern(2000, 1);
  const std::string modified = Changed(original, 30, "fixed");
  const ToolRun run = Make(
      {folder_.Write("game.dat", original), folder_.Write("new.dat", modified)}, {"--no-undo"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  ASSERT_TRUE(Block().has_value());
  EXPECT_TRUE(Block()->Undo.empty());
  EXPECT_EQ(run.Out.find("undo data"), std::string::npos) << run.Out;
  // The file already has the patched bytes, no backup lies beside it and the block has no undo
  // data, so even with --yes there is nothing to go back to and the tool must report failure.
  const ToolRun again =
      RunTool({"apply", "--yes", folder_.Path("fix.exe"), folder_.Write("patched.dat", modified)});
  EXPECT_EQ(again.Status, 1);
  EXPECT_EQ(again.Err, "Этот файл уже пропатчен!\nmkpatch: error: " + folder_.Path("patched.dat") +
                           ": not patched\n");
}

// A patch that changes nothing: made with a warning, and the original
// patched to itself, never taken for a file already patched.
TEST_F(MakeCommand, MakesAPatchThatLeavesTheOriginalAsItIs) {
  const std::string original = Pattern(2000, 1);
  const std::string game = folder_.Write("game.dat", original);
  const ToolRun run = Make({game, folder_.Write("same.dat", original)});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Err.find(" are the same; the patch executable will take the file for the "
                         "original and leave it as it is\n"),
            std::string::npos)
      << run.Err;
  // Original and patched fingerprints are equal here, so the file matches both. Status 0 shows
  // that the original is tried first; the other order would end as "already patched" with status
  // 1.
  const ToolRun apply = RunTool({"apply", folder_.Path("fix.exe"), game});
  EXPECT_EQ(apply.Status, 0) << apply.Err;
  EXPECT_TRUE(ReadText(game) == original);
}

TEST_F(MakeCommand, CarriesTheDescriptionAndWritesItBeside) {
  const ToolRun run =
      Make({folder_.Write("game.dat", "old bytes"), folder_.Write("new.dat", "new")},
           {"--description", folder_.Write("notes.txt", "Исправление.\nВсё.\n")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The text file beside keeps the line ends as given, while the block stores each as CR LF. The
  // size told is that of the stored text in UTF-8 bytes: 34 here, against 32 in notes.txt.
  EXPECT_EQ(ReadText(folder_.Path("fix.txt")), "Исправление.\nВсё.\n");
  EXPECT_EQ(Block()->Description, "Исправление.\r\nВсё.\r\n");
  EXPECT_NE(run.Out.find("\n  description: " + std::to_string(Block()->Description.size()) +
                         " bytes, first line \"Исправление.\"\n"),
            std::string::npos)
      << run.Out;
}

// The program finds the pair by the file's size and CRC-32, so with two equal originals it could
// not tell which result is wanted. Different names and different modified files do not help.
TEST_F(MakeCommand, RefusesTwoPairsOfOneOriginal) {
  const std::string original = Pattern(100, 1);
  const ToolRun run = Make({folder_.Write("a.dat", original), folder_.Write("a2.dat", "x"),
                            folder_.Write("b.dat", original), folder_.Write("b2.dat", "y")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "mkpatch: error: " + folder_.Path("b.dat") + ": has the size and CRC-32 of " +
                         folder_.Path("a.dat") +
                         ", the original of an earlier pair; each pair needs an original of its "
                         "own\n");
  EXPECT_FALSE(Exists(folder_.Path("fix.exe")));
}

TEST_F(MakeCommand, RefusesAChangeNoIpsRecordReaches) {
  const std::string original = Pattern(100, 1);
  std::string modified = original;
  // A record starts at 0xFFFFFF at most and holds at most 65,535 bytes, so the last byte it can
  // reach is 16,842,749. This file's last byte is at 16,842,756, seven further.
  modified.resize(0x1000000 + 0x10000 + 5, 'x');
  const ToolRun run = Make({folder_.Write("a.dat", original), folder_.Write("b.dat", modified)});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err.rfind("mkpatch: error: " + folder_.Path("b.dat") +
                              ": is 16842757 bytes long; "
                              "an IPS patch writes nothing past byte 16842749 (0x100FFFD)",
                          0),
            0u)
      << run.Err;
  EXPECT_FALSE(Exists(folder_.Path("fix.exe")));
}

// A build of the program from before block version 2 says nothing of the
// versions it reads: it reads version 1 only.
TEST_F(MakeCommand, GivesAnOlderProgramABlockOfVersionOneOrRefusesWhatNeedsVersionTwo) {
  StubShape older;
  older.ResourceText = "tesselk stub 1.0.1";
  const std::string original = Pattern(300, 1);
  const std::string modified = Changed(original, 7, "v");
  const ToolRun one =
      Make({folder_.Write("game.dat", original), folder_.Write("new.dat", modified)}, {},
           MakeStub(older));
  ASSERT_EQ(one.Status, 0) << one.Err;
  EXPECT_EQ(Block()->Version, kCheckBlockVersion);
  EXPECT_EQ(Block()->Patched, FingerprintOf(modified));
  EXPECT_EQ(one.Err, "mkpatch: warning: " + folder_.Path("tesselk.exe") +
                         ": this build of the program reads check blocks of version 1 only, so "
                         "the block holds the fingerprints and the description without the "
                         "original's name, the way back to it or the fingerprints without a "
                         "copier's header; a newer build of the program reads them\n");

  // Without this the executable of the first, successful run would still be there, and the last
  // check, that neither refused run leaves one, would fail.
  RemoveIfPresent(folder_.Path("fix.exe"));
  const ToolRun two = Make({folder_.Path("game.dat"), folder_.Path("new.dat"),
                            folder_.Write("v2.dat", "other"), folder_.Write("v2-new.dat", "new")},
                           {}, MakeStub(older));
  EXPECT_EQ(two.Status, 1);
  EXPECT_EQ(two.Err, "mkpatch: error: " + folder_.Path("tesselk.exe") +
                         ": this build of the program reads check blocks of version 1 only, "
                         "which hold one original; 2 need version 2: take a newer build of the "
                         "program (the one installed with this mkpatch, "
                         "share/tesselk/tesselk.exe)\n");
  // What version 1 cannot hold is treated in two ways: the name and the undo data are dropped with
  // a warning, but a cut is refused, since without it the patched file would keep its old tail and
  // be wrong.
  const ToolRun cut =
      Make({folder_.Path("game.dat"), folder_.Write("short.dat", original.substr(0, 100))}, {},
           MakeStub(older));
  EXPECT_EQ(cut.Status, 1);
  EXPECT_NE(cut.Err.find(": this build of the program reads check blocks of version 1 only, "
                         "which cannot cut the patched file to 100 bytes; that needs version 2"),
            std::string::npos)
      << cut.Err;
  EXPECT_FALSE(Exists(folder_.Path("fix.exe")));
}

TEST_F(MakeCommand, NamesTheInstalledProgramWhenNoStubIsGiven) {
  // The tests run from the build tree, where nothing lies in ../share beside them.
  const ToolRun run = RunTool({"make", folder_.Write("a.dat", "a"), folder_.Write("b.dat", "b"),
                               "-o", folder_.Path("fix.exe")});
  EXPECT_EQ(run.Status, 1);
  // The folder named between the brackets depends on where the tests were built, so only the text
  // before and after it is compared.
  EXPECT_EQ(run.Err.rfind("mkpatch: error: no program is installed beside mkpatch (", 0), 0u)
      << run.Err;
  EXPECT_NE(run.Err.find("); name one with --stub STUB.exe\n"), std::string::npos) << run.Err;
}

}  // namespace
