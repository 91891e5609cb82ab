// The stub check against small synthetic PE files.
#include <gtest/gtest.h>

#include <functional>

#include "mkpatch/pe/stub_check.h"
#include "mkpatch/pe/stub_resource.h"
#include "mkpatch/shared/tool_error.h"
#include "pe_stub.h"

namespace {

using mkpatch::CheckStub;
using mkpatch::Refusal;

// Feeds CheckStub small synthetic programs and compares its answer with the expected one. With
// changes single fields of a default StubShape, MakeStub turns the shape into bytes, and some
// cases alter the finished bytes afterwards. The refusal table goes through RefusalOf, which turns
// a thrown Refusal into text; the later tests read the returned StubCheck instead. The positions
// in the messages follow from the default stub, with its PE signature at 0x40 and its image ending
// at 0x400, so a change of that layout shifts the expected numbers.
const std::string kMarker("\0\0\0\0PATCH", 9);

// Gives the text of the Refusal, or "accepted" when CheckStub returns. Another kind of exception
// is not caught here and fails the test that called it.
std::string RefusalOf(const std::string& bytes) {
  try {
    CheckStub("stub.exe", bytes);
  } catch (const Refusal& r) {
    return r.Text;
  }
  return "accepted";
}

// Make builds the bytes only when the test runs. Message is the beginning of the expected refusal,
// so a row may leave out the rest of a long text.
struct RefusedStub {
  const char* Name;
  std::function<std::string()> Make;
  const char* Message;
};

// Each call starts from a fresh default shape, so a row states only what differs from an
// acceptable stub and no change leaks into another row.
StubShape With(std::function<void(StubShape&)> change) {
  StubShape shape;
  change(shape);
  return shape;
}

const RefusedStub kRefused[] = {
    {"IpsPatch", [] { return std::string("PATCH\0\0\x10\0\1xEOF", 13); },
     "stub.exe: not a Windows executable but an IPS patch"},
    {"NoMz",
     [] {
       return std::string(
           "\x7F"
           "ELF and the rest");
     },
     "stub.exe: not a Windows executable: no \"MZ\" at byte 0"},
    {"DosHeaderCutShort", [] { return std::string("MZ\x90\0", 4); },
     "stub.exe: cut short: its MS-DOS header at byte 0 (0x0) lies past its end (4 bytes)"},
    {"MsDosProgram",
     [] {
       std::string bytes = MakeStub();
       bytes[0x40] = 'X';
       return bytes;
     },
     "stub.exe: an MS-DOS program, not a Windows one: no \"PE\\0\\0\" at byte 64 (0x40)"},
    {"PeHeaderPastTheEnd",
     [] {
       std::string bytes = MakeStub();
       bytes[0x3D] = '\x7F';
       return bytes;
     },
     "stub.exe: cut short: its PE signature at byte 32576 (0x7F40)"},
#ifdef TESSELK_TEST_STUB_PE32PLUS
    // The 64-bit test build takes an x86-64 program, but only a PE32+ one.
    {"SixtyFourBitMachine", [] { return MakeStub(With([](StubShape& s) { s.Machine = 0x8664; })); },
     "stub.exe: no valid PE32 optional header at byte 88 (0x58)"},
#else
    {"SixtyFourBitMachine", [] { return MakeStub(With([](StubShape& s) { s.Machine = 0x8664; })); },
     "stub.exe: a program for machine 0x8664 (x86-64) (at byte 68 (0x44)); the stub must be a "
     "32-bit (i386) program"},
#endif
    {"Dll", [] { return MakeStub(With([](StubShape& s) { s.Characteristics = 0x2102; })); },
     "stub.exe: a DLL, not a program"},
    {"ObjectFile", [] { return MakeStub(With([](StubShape& s) { s.Characteristics = 0x0100; })); },
     "stub.exe: an object file, not a linked program"},
    {"Pe32Plus", [] { return MakeStub(With([](StubShape& s) { s.Magic = 0x20B; })); },
     "stub.exe: a 64-bit (PE32+) program"},
    {"ConsoleProgram", [] { return MakeStub(With([](StubShape& s) { s.Subsystem = 3; })); },
     "stub.exe: a console program (subsystem 3 at byte 156 (0x9C)); the stub must be a Windows "
     "GUI program (subsystem 2)"},
    {"SectionCutShort", [] { return MakeStub().substr(0, 0x300); },
     "stub.exe: cut short: section 1 ends at byte 1024 (0x400), the file at byte 768 (0x300)"},
    {"MarkerInsideTheImage",
     [] {
       std::string bytes = MakeStub();
       bytes.replace(0x250, kMarker.size(), kMarker);
       return bytes;
     },
     "stub.exe: holds the marker bytes 00 00 00 00 \"PATCH\" at byte 592 (0x250) inside its image"},
    {"PayloadAppended",
     [] { return MakeStub(With([](StubShape& s) { s.Appended = "PATCHEOF"; })); },
     "stub.exe: already carries a payload: the marker (00 00 00 00 \"PATCH\") at byte 1020 "
     "(0x3FC)"},
    {"PayloadAppendedAfterAFill",
     [] {
       return MakeStub(With([](StubShape& s) { s.Appended = std::string(12, '\0') + "PATCHEOF"; }));
     },
     "stub.exe: already carries a payload: the marker (00 00 00 00 \"PATCH\") at byte 1032 "
     "(0x408)"},
    {"PatchHeaderAppendedWithoutMarker",
     [] {
       return MakeStub(With([](StubShape& s) {
         s.EndsInZeros = false;
         s.Appended = std::string("PATCH\0\0\x10\0\1xEOF", 13);
       }));
     },
     "stub.exe: already carries data after its image that looks like a payload: \"PATCH\" at byte "
     "1024 (0x400)"},
    // Only a build of the program carries its resource.
    {"OtherGuiProgram", [] { return MakeStub(With([](StubShape& s) { s.ResourceName = ""; })); },
     "stub.exe: a Windows GUI program, but not Morvane tesselk: it carries no \"TESSELK_STUB\" "
     "resource, which every build of the program has; a patch executable made from it would never "
     "patch"},
    {"OtherResourceName",
     [] { return MakeStub(With([](StubShape& s) { s.ResourceName = "TESSELK_STUF"; })); },
     "stub.exe: a Windows GUI program, but not Morvane tesselk"},
    {"OtherResourceText",
     [] { return MakeStub(With([](StubShape& s) { s.ResourceText = "another program"; })); },
     "stub.exe: a Windows GUI program, but not Morvane tesselk"},
    {"ResourceDirectoryPastTheEnd",
     [] {
       std::string bytes = MakeStub();
       bytes[0x200 + 0x16] = '\x7F';  // the type entry's directory offset
       return bytes;
     },
     "stub.exe: a Windows GUI program, but not Morvane tesselk"},
    {"OtherMakersPatchExecutable",
     [] {
       return MakeStub(With([](StubShape& s) {
         s.ResourceName = "";
         s.Appended = "PATCHEOF";
       }));
     },
     "stub.exe: already carries a payload: the marker (00 00 00 00 \"PATCH\") at byte 1020 "
     "(0x3FC)"},
    {"OtherConsoleProgram",
     [] {
       return MakeStub(With([](StubShape& s) {
         s.ResourceName = "";
         s.Subsystem = 3;
       }));
     },
     "stub.exe: a console program (subsystem 3 at byte 156 (0x9C))"},
};

// One test per row of kRefused, so that a failing row does not hide the others.
class StubRefusal : public testing::TestWithParam<RefusedStub> {};

TEST_P(StubRefusal, NamesTheFault) {
  // rfind with position 0 can match only at the start, so this asks whether the refusal begins
  // with Message. An accepted stub gives "accepted", which matches no row and is shown in the
  // failure text.
  EXPECT_EQ(RefusalOf(GetParam().Make()).rfind(GetParam().Message, 0), 0u)
      << RefusalOf(GetParam().Make());
}

// The row names become test names, so they must be unique and consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(Stubs, StubRefusal, testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.Name); });

// The untouched default stub has to pass, or the rows of kRefused could be refused for a reason
// other than the one they set up.
TEST(StubCheck, AcceptsTheProgramByItsResourceWhateverItsLanguage) {
  EXPECT_EQ(RefusalOf(MakeStub()), "accepted");
  std::string bytes = MakeStub();
  // The third directory level starts at 0x30 in the section, and its first entry follows the
  // 16-byte header. Its low byte goes from 0x19 to 0x09; the resource must be found by type and
  // name alone.
  bytes[0x200 + 0x30 + 16] = '\x09';  // language 0x409 instead of 0x419
  EXPECT_EQ(RefusalOf(bytes), "accepted");
}

// A 64-bit build of the program is refused by the mkpatch that authors
// use; the 64-bit test build takes one, its resource and its certificate
// entry read from where PE32+ has them.
TEST(StubCheck, TakesA64BitProgramOnlyInThe64BitTestBuild) {
  const auto sixtyFourBit = [](StubShape& s) {
    s.Machine = 0x8664;
    s.Magic = 0x20B;
    s.Characteristics = 0x0022;  // executable, large addresses
  };
#ifdef TESSELK_TEST_STUB_PE32PLUS
  EXPECT_EQ(RefusalOf(MakeStub(With(sixtyFourBit))), "accepted");
  const mkpatch::StubCheck check = CheckStub("stub.exe", MakeStub(With([&](StubShape& s) {
                                               sixtyFourBit(s);
                                               s.CertificateSize = 0x300;
                                             })));
  ASSERT_EQ(check.Warnings.size(), 1u);
  EXPECT_NE(check.Warnings[0].find("carries a digital signature"), std::string::npos);
  EXPECT_EQ(check.BlockVersions, (1u << 1) | (1u << 2));
  EXPECT_EQ(RefusalOf(MakeStub(With([&](StubShape& s) {
              sixtyFourBit(s);
              s.ResourceName = "";
            }))).rfind("stub.exe: a Windows GUI program, but not Morvane tesselk", 0),
            0u);
#else
  EXPECT_EQ(
      RefusalOf(MakeStub(With(sixtyFourBit))).rfind("stub.exe: a program for machine 0x8664", 0),
      0u);
#endif
}

// The certificate table's entry, which signing fills, is told of.
TEST(StubCheck, WarnsOfASignature) {
  const mkpatch::StubCheck check =
      CheckStub("stub.exe", MakeStub(With([](StubShape& s) { s.CertificateSize = 0x300; })));
  ASSERT_EQ(check.Warnings.size(), 1u);
  EXPECT_EQ(check.Warnings[0],
            "stub.exe carries a digital signature, which will not hold for the patch executable");
}

// ZeroFill is the number of zeros to add so that the file ends in four, the zeros the marker
// begins with.
TEST(StubCheck, ZeroFillMakesFourZerosAtTheEnd) {
  struct Case {
    const char* Tail;
    size_t Length;
    uint32_t Fill;
  };
  // The 0x90 ends the run of zeros, so each tail fixes the count exactly: "\x90\0" has one zero
  // and needs 4 - 1 = 3 more. The lengths are given because the tails contain NULs.
  const Case cases[] = {
      {"\x90\0\0\0\0", 5, 0}, {"\x90\0\0\0", 4, 1}, {"\x90\0", 2, 3}, {"\x90", 1, 4}};
  for (const Case& c : cases) {
    std::string bytes = MakeStub(With([](StubShape& s) { s.EndsInZeros = false; }));
    // The tail overwrites the last bytes and does not lengthen the file, so the image still ends
    // at 0x400.
    bytes.replace(bytes.size() - c.Length, c.Length, c.Tail, c.Length);
    const mkpatch::StubCheck check = CheckStub("stub.exe", bytes);
    EXPECT_EQ(check.ZeroFill, c.Fill) << c.Length;
    EXPECT_EQ(check.ImageEnd, 0x400u);
    EXPECT_TRUE(check.Warnings.empty());
  }
}

TEST(StubCheck, WarnsOfDataAfterTheImageAndKeepsIt) {
  const mkpatch::StubCheck check = CheckStub(
      "stub.exe",
      MakeStub(With([](StubShape& s) { s.Appended = std::string("\0\0resources", 11); })));
  ASSERT_EQ(check.Warnings.size(), 1u);
  EXPECT_EQ(
      check.Warnings[0],
      "stub.exe: 11 bytes follow its image at byte 1024 (0x400); they stay before the payload");
  // The appended bytes end in a letter, so the two zeros at their start do not count and all four
  // are needed.
  EXPECT_EQ(check.ZeroFill, 4u);
}

// Zeros alone after the image are no data worth a warning, and they already supply the four zeros
// before the payload.
TEST(StubCheck, AcceptsAZeroFillAfterTheImageSilently) {
  const mkpatch::StubCheck check = CheckStub(
      "stub.exe", MakeStub(With([](StubShape& s) { s.Appended = std::string(512, '\0'); })));
  EXPECT_TRUE(check.Warnings.empty());
  EXPECT_EQ(check.ZeroFill, 0u);
}

// The program's identity names the check block versions it reads; one
// that names none is a build from before version 2, which reads version 1.
struct IdentityCase {
  const char* Name;
  std::string Text;
  uint32_t Versions;  // bits (1 << version)
};

// The reading stops at the first word that is no number, so "x2 2" gives nothing and "more 4" adds
// nothing. A number of 32 or more has no bit and is passed over: 99999 does not keep the 2 behind
// it from counting. Six digits end the reading even when the value is small, as in 000002. A NUL
// ends the text, so the 9 behind the padding is not seen. The word "blocks" without numbers gives
// 0, unlike a text without that word, which gives version 1.
const IdentityCase kIdentities[] = {
    {"OlderBuild", "tesselk stub 1.0.1", 1u << 1},
    {"BothVersions", "tesselk stub 1.0.1 blocks 1 2", (1u << 1) | (1u << 2)},
    {"SecondOnly", "tesselk stub 2.0 blocks 2", 1u << 2},
    {"LaterWordsAfterTheNumbers", "tesselk stub 2.0 blocks 1 2 3 more 4",
     (1u << 1) | (1u << 2) | (1u << 3)},
    {"PaddedWithNuls", std::string("tesselk stub 1.0.1 blocks 1 2\0\0\0 9", 35),
     (1u << 1) | (1u << 2)},
    {"ExtraSpaces", "tesselk stub 1.0.1  blocks  2 ", 1u << 2},
    {"NoNumbers", "tesselk stub 1.0.1 blocks", 0},
    {"NotANumber", "tesselk stub 1.0.1 blocks x2 2", 0},
    {"NumbersPastTheBits", "tesselk stub 1.0.1 blocks 32 99999 2", 1u << 2},
    {"TooLongANumber", "tesselk stub 1.0.1 blocks 000002 1", 0},
};

class StubIdentity : public testing::TestWithParam<IdentityCase> {};

// Checks the parser by itself and then through the resource of a whole stub. CheckStub must return
// even for a text that yields 0, since a Refusal would fail the test.
TEST_P(StubIdentity, NamesTheBlockVersionsTheProgramReads) {
  const IdentityCase& c = GetParam();
  EXPECT_EQ(mkpatch::BlockVersionsOf(c.Text), c.Versions);
  StubShape shape;
  shape.ResourceText = c.Text;
  EXPECT_EQ(CheckStub("stub.exe", MakeStub(shape)).BlockVersions, c.Versions);
}

INSTANTIATE_TEST_SUITE_P(Texts, StubIdentity, testing::ValuesIn(kIdentities),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
