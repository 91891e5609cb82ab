#include "patch/check_block.h"

#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "patch/crc32.h"
#include "test_files.h"

namespace {

Bytes Encoded(const CheckBlock& block) {
  return EncodeCheckBlock(block);
}

// The original's size needs more than 32 bits, so a size cut to 32 bits would show. The
// description has a line break and letters that take several bytes each, so its length must be
// counted in bytes.
CheckBlock Sample() {
  CheckBlock block;
  block.HasFingerprints = true;
  block.Original = {0x123456789AULL, 0xCBF43926};
  block.Patched = {300000, 0x0000ABCD};
  block.Description = "Исправляет диалоги.\r\nВторая строка";
  return block;
}

void ExpectSame(const CheckBlock& expected, const std::optional<CheckBlock>& got) {
  // Stops here when there is no block, because the lines below read through the optional.
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(expected.HasFingerprints, got->HasFingerprints);
  EXPECT_EQ(expected.Original, got->Original);
  EXPECT_EQ(expected.Patched, got->Patched);
  EXPECT_EQ(expected.Description, got->Description);
}

// 0xCBF43926 is the well-known CRC-32 of the digits 1 to 9, and empty input gives 0.
TEST(Crc32, KnownValues) {
  const std::string check = "123456789";
  EXPECT_EQ(0xCBF43926u, Crc32Of(reinterpret_cast<const uint8_t*>(check.data()), check.size()));
  EXPECT_EQ(0u, Crc32Of(nullptr, 0));
  // Fed in pieces of every alignment, the same as in one go.
  const Bytes many(1000, 0xA5);
  const uint32_t whole = Crc32Of(many.data(), many.size());
  for (size_t cut : {1u, 3u, 4u, 5u, 999u}) {
    // The state passes from one piece to the next unfinished; Crc32Final is applied once, after
    // the last.
    uint32_t state = Crc32Update(kCrc32Initial, many.data(), cut);
    state = Crc32Update(state, many.data() + cut, many.size() - cut);
    EXPECT_EQ(whole, Crc32Final(state)) << cut;
  }
}

// A default block is valid too, and it takes up exactly the minimum size. Each byte of the
// description adds one.
TEST(CheckBlock, RoundTripsWithAndWithoutFingerprintsAndDescription) {
  CheckBlock onlyNotes;
  onlyNotes.Description = "notes";
  CheckBlock onlyPrints = Sample();
  onlyPrints.Description.clear();
  for (const CheckBlock& block : {Sample(), onlyNotes, onlyPrints, CheckBlock{}}) {
    const Bytes bytes = Encoded(block);
    EXPECT_EQ(kCheckBlockMinSize + block.Description.size(), bytes.size());
    ExpectSame(block, DecodeCheckBlock(bytes.data(), bytes.size()));
  }
}

// The block's end comes from its own stated length, not from the number of bytes handed in.
TEST(CheckBlock, BytesAfterItAreNotPartOfIt) {
  Bytes bytes = Encoded(Sample());
  bytes.resize(bytes.size() + 4096, 0x30);
  ExpectSame(Sample(), DecodeCheckBlock(bytes.data(), bytes.size()));
}

// Covers each single bit, those of the stated length and of the checksum included, and each
// shorter length down to 0. ASSERT stops at the first miss instead of reporting thousands.
TEST(CheckBlock, AnyFlippedBitOrCutMakesItAbsent) {
  const Bytes good = Encoded(Sample());
  for (size_t i = 0; i < good.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes bad = good;
      bad[i] ^= static_cast<uint8_t>(1 << bit);
      ASSERT_FALSE(DecodeCheckBlock(bad.data(), bad.size())) << "byte " << i << " bit " << bit;
    }
  }
  for (size_t size = 0; size < good.size(); ++size) {
    ASSERT_FALSE(DecodeCheckBlock(good.data(), size)) << size;
  }
}

// Blocks that carry a valid checksum but say what this version does not, or
// what their bytes are not; a row may have more bytes behind it.
TEST(CheckBlock, UnknownVersionFlagsOrStrayFingerprintsAreNoBlock) {
  // Each row adds to one byte of a sample block, then seals it again.
  struct Row {
    const char* name;
    size_t at;
    uint8_t add;
    bool fingerprints = true;
    // With bytes behind the block, a length stated one too long still fits in the input, so it has
    // to be caught by the checksum, which is then looked for one byte too late.
    size_t behind = 0;
  } rows[] = {
      {"a later version", 8, 1},
      {"an unknown flag", 10, 2},
      {"fingerprints without their flag", 16, 1, false},
      {"a stated length longer than the block", 12, 1},
      {"the same with bytes behind it", 12, 1, true, 4096},
      {"a description length longer than the block", 40, 1},
  };
  for (const Row& row : rows) {
    // The stray fingerprint needs a block without the fingerprint flag, hence the default block in
    // that row.
    Bytes bytes = Encoded(row.fingerprints ? Sample() : CheckBlock{});
    bytes[row.at] = static_cast<uint8_t>(bytes[row.at] + row.add);
    const size_t covered = bytes.size() - 4;
    const uint32_t crc = Crc32Of(bytes.data(), covered);
    // The new checksum goes into the last four bytes, low byte first, before any bytes are put
    // behind the block. It is valid for the changed contents, so it cannot be the cause of the
    // refusal.
    for (int i = 0; i < 4; ++i) bytes[covered + i] = static_cast<uint8_t>(crc >> (8 * i));
    bytes.resize(bytes.size() + row.behind, 0x30);
    EXPECT_FALSE(DecodeCheckBlock(bytes.data(), bytes.size())) << row.name;
  }
}

TEST(CheckBlock, ReadFromFileAfterTheTerminator) {
  TestFolder folder;
  const std::string path = folder.Path("fix.exe");
  const Bytes block = Encoded(Sample());
  Bytes file = BytesOf("....EOF");
  file.insert(file.end(), block.begin(), block.end());
  file.insert(file.end(), {1, 2, 3});
  WriteFile(path, file);
  ByteFile f;
  f.BindName(path);
  f.OpenExisting();
  // "....EOF" is seven bytes long, so the block starts at 7. Position 6 is the F, and at the end
  // of the file there is nothing to read.
  ExpectSame(Sample(), ReadCheckBlock(f, 7));
  EXPECT_FALSE(ReadCheckBlock(f, 6));
  EXPECT_FALSE(ReadCheckBlock(f, file.size()));
  f.CloseByteFile();
}

#ifndef _WIN32
// A head that states more bytes than the file has is no block, found so
// before the stated length is ever held in memory.
TEST(CheckBlock, ALengthPastTheFileIsNeverHeld) {
  TestFolder folder;
  const std::string path = folder.Path("fix.exe");
  Bytes file = BytesOf("....EOF");
  const Bytes head = BytesOf("TSLKCHEK");
  file.insert(file.end(), head.begin(), head.end());
  file.insert(file.end(), {2, 0, 0, 0, 0, 0, 0, 0x20});  // version 2, 512 MiB
  // The file ends up with 63 bytes, more than a bare head, so the stated length is what rules the
  // block out.
  file.resize(file.size() + 40, 0);
  WriteFile(path, file);
  ByteFile f;
  f.BindName(path);
  f.OpenExisting();
  // The figure is the peak of the process, so memory taken and given back inside the call still
  // counts.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_FALSE(ReadCheckBlock(f, 7));
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  f.CloseByteFile();
  // ru_maxrss is in KiB: far less than the 512 MiB the head asks for.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);
}
#endif

// Version 2, section by section: blocks sealed by hand with their length
// and checksum right, so that only the sections decide.
Bytes Section(uint16_t kind, const Bytes& body, uint16_t flags = 0) {
  // A section is two bytes of kind, two of flags and four of body length, low byte first, then the
  // body. Section(2, "a") gives 02 00 00 00 01 00 00 00 61.
  Bytes out = {static_cast<uint8_t>(kind), static_cast<uint8_t>(kind >> 8),
               static_cast<uint8_t>(flags), static_cast<uint8_t>(flags >> 8)};
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Sealed(const Bytes& sections, uint16_t flags = 0) {
  Bytes out = BytesOf("TSLKCHEK");
  out.insert(out.end(), {2, 0, static_cast<uint8_t>(flags), static_cast<uint8_t>(flags >> 8)});
  // The stated length covers the whole block: 16 bytes of head, the sections and 4 of checksum, so
  // 20 for a block without sections.
  const size_t length = 16 + sections.size() + 4;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
  out.insert(out.end(), sections.begin(), sections.end());
  // The checksum covers everything before it, the head with its length included, so it comes last.
  const uint32_t crc = Crc32Of(out.data(), out.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  return out;
}

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Shortens the body but not its stated length: a section for "game.dat" still says 8 and holds 7.
// The input must not be empty.
Bytes WithoutLastByte(Bytes bytes) {
  bytes.pop_back();
  return bytes;
}

// Two fingerprints of 12 bytes each, a size of 8 and a CRC of 4. This constant and kPatch have to
// stand above kSectionCases, which is built from them in order of definition.
const Bytes kPrints(24, 7);
// The shortest whole patch: a header and a terminator with no record between them.
const Bytes kPatch = BytesOf("PATCHEOF");

struct SectionsCase {
  const char* Name;
  Bytes Block;
  bool Valid;
};

// Known kinds have fixed rules: 24 bytes for kind 1 and no repeat, 28 bytes for kind 6 with a
// header size of 512 (0, 2, 0, 0) and not 1024 (0, 4, 0, 0). Kind 7 may repeat but needs a kind 8
// inside it, which is not allowed outside. In the undo rows two bytes at 2 end at 4, exactly the
// length, while two bytes at 3 would end at 5.
const SectionsCase kSectionCases[] = {
    {"NoSections", Sealed({}), true},
    {"Fingerprints", Sealed(Section(1, kPrints)), true},
    {"FingerprintsTwice", Sealed(Joined({Section(1, kPrints), Section(1, kPrints)})), false},
    {"FingerprintsCutShort", Sealed(Section(1, Bytes(23, 7))), false},
    {"CutOfSevenBytes", Sealed(Section(5, Bytes(7, 0))), false},
    {"HeaderlessOfTwentySevenBytes", Sealed(Section(6, Bytes(27, 0))), false},
    {"SectionFlags", Sealed(Section(2, BytesOf("game.dat"), 1)), false},
    {"BlockFlags", Sealed(Section(2, BytesOf("game.dat")), 1), false},
    {"BytesAfterTheLastSection", Sealed(Joined({Section(2, BytesOf("a")), Bytes(3, 0)})), false},
    {"SectionPastTheEnd", Sealed(WithoutLastByte(Section(2, BytesOf("game.dat")))), false},
    // A reader passes over what it does not know, however often it comes.
    {"UnknownKind", Sealed(Joined({Section(1, kPrints), Section(200, BytesOf("x"))})), true},
    {"UnknownKindTwice", Sealed(Joined({Section(200, BytesOf("x")), Section(200, {})})), true},
    {"UnknownLowKindTwice", Sealed(Joined({Section(9, BytesOf("x")), Section(9, {})})), true},
    {"Pair", Sealed(Section(7, Joined({Section(1, kPrints), Section(8, kPatch)}))), true},
    {"TwoPairs", Sealed(Joined({Section(7, Section(8, kPatch)), Section(7, Section(8, kPatch))})),
     true},
    {"PairWithoutPatch", Sealed(Section(7, Section(1, kPrints))), false},
    // A pair's patch is listed when its file is chosen: it must be whole.
    {"PairPatchWithoutHeader", Sealed(Section(7, Section(8, BytesOf("PITCHEOF")))), false},
    {"PairPatchCutShort", Sealed(Section(7, Section(8, BytesOf("PATCH\0\0\1\0")))), false},
    {"PairPatchWithBytesAfterEof", Sealed(Section(7, Section(8, BytesOf("PATCHEOFx")))), false},
    {"PairPatchWithARecord",
     Sealed(Section(
         7, Section(8, Joined({BytesOf("PATCH"), Bytes{0, 0, 1, 0, 1, 'x'}, BytesOf("EOF")})))),
     true},
    {"HeaderlessOfAnotherHeaderSize", Sealed(Section(6, Joined({Bytes{0, 4, 0, 0}, Bytes(24, 0)}))),
     false},
    {"HeaderlessOf512Bytes", Sealed(Section(6, Joined({Bytes{0, 2, 0, 0}, Bytes(24, 0)}))), true},
    {"PatchOutsideAPair", Sealed(Section(8, kPatch)), false},
    {"DescriptionInAPair",
     Sealed(Section(7, Joined({Section(3, BytesOf("notes")), Section(8, kPatch)}))), false},
    {"PairInAPair",
     Sealed(Section(7, Joined({Section(7, Section(8, kPatch)), Section(8, kPatch)}))), false},
    {"UndoReachingPastTheLength",
     Sealed(Section(4, Joined({{4, 0, 0, 0, 0, 0, 0, 0},
                               {1, 0, 0, 0, 0, 0, 0, 0},
                               {3, 0, 0, 0, 0, 0, 0, 0},
                               {2, 0, 0, 0, 0, 0, 0, 0},
                               {9, 9}}))),
     false},
    {"Undo",
     Sealed(Section(4, Joined({{4, 0, 0, 0, 0, 0, 0, 0},
                               {1, 0, 0, 0, 0, 0, 0, 0},
                               {2, 0, 0, 0, 0, 0, 0, 0},
                               {2, 0, 0, 0, 0, 0, 0, 0},
                               {9, 9}}))),
     true},
};

class CheckBlockSections : public testing::TestWithParam<SectionsCase> {};

TEST_P(CheckBlockSections, MakeTheBlockValidOrNone) {
  const SectionsCase& c = GetParam();
  // Only validity is compared; what the sections decode to is not looked at here.
  EXPECT_EQ(DecodeCheckBlock(c.Block.data(), c.Block.size()).has_value(), c.Valid);
}

INSTANTIATE_TEST_SUITE_P(Version2, CheckBlockSections, testing::ValuesIn(kSectionCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace

// Sealed, a block is ours: one that breaks a rule is damaged, mark or none.
TEST_P(CheckBlockSections, AreDamagedWhenTheyBreakARuleUnderAChecksumThatHolds) {
  const SectionsCase& c = GetParam();
  for (const bool marked : {false, true}) {
    std::optional<CheckBlock> block;
    EXPECT_EQ(JudgeCheckBlock(c.Block.data(), c.Block.size(), marked, block),
              c.Valid ? BlockFault::None : BlockFault::Rules)
        << marked;
    EXPECT_EQ(block.has_value(), c.Valid);
  }
}

// Until the checksum holds, only the mark makes the bytes after "EOF" ours.
TEST(CheckBlockFaults, BeforeTheChecksumOnlyTheMarkMakesABlockDamaged) {
  const Bytes good = Sealed(Section(2, BytesOf("game.dat")));
  Bytes otherMagic = good;
  otherMagic[0] = 'X';
  Bytes badCrc = good;
  badCrc.back() ^= 1;
  Bytes otherVersion = good;
  otherVersion[8] = 3;
  const Bytes version1 = Encoded(Sample());
  Bytes longer = good;
  longer[12] = static_cast<uint8_t>(longer[12] + 1);
  const struct {
    const char* Name;
    Bytes Block;
    BlockFault Marked;
  } rows[] = {
      {"nothing", {}, BlockFault::Missing},
      {"another magic", otherMagic, BlockFault::Missing},
      {"the head alone", Bytes(good.begin(), good.begin() + 16), BlockFault::CutShort},
      {"a version 1 head cut short", Bytes(version1.begin(), version1.begin() + 30),
       BlockFault::CutShort},
      {"a length one past the end", longer, BlockFault::CutShort},
      {"a checksum that fails", badCrc, BlockFault::Checksum},
      {"another version", otherVersion, BlockFault::Rules},
      {"the length field below the least",
       Joined({Bytes(good.begin(), good.begin() + 12), Bytes{4, 0, 0, 0}, Bytes(8, 0)}),
       BlockFault::Rules},
  };
  for (const auto& row : rows) {
    std::optional<CheckBlock> block;
    EXPECT_EQ(JudgeCheckBlock(row.Block.data(), row.Block.size(), true, block), row.Marked)
        << row.Name;
    EXPECT_FALSE(block.has_value()) << row.Name;
    EXPECT_EQ(JudgeCheckBlock(row.Block.data(), row.Block.size(), false, block), BlockFault::None)
        << row.Name;
    EXPECT_FALSE(block.has_value()) << row.Name;
  }
  std::optional<CheckBlock> block;
  EXPECT_EQ(JudgeCheckBlock(good.data(), good.size(), true, block), BlockFault::None);
  EXPECT_EQ(block->Name, "game.dat");
}
