// The error report's text and the texts of faults the system reports.
#include "base/report_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FillTemplate, FillsEachConversionInOrder) {
  // Numbers go in as unsigned 32-bit values and %d reads them as signed: 4294967294 is 2^32 - 2
  // and comes out as -2. %x is lower case without padding, %p upper case padded to eight digits.
  EXPECT_EQ(FillTemplate("%s|%d|%x|%p", {"text", 4294967294u, 0xABCu, 0x1Fu}),
            "text|-2|abc|0000001F");
  EXPECT_EQ(FillTemplate("%d %d %x %p", {0u, 2147483648u, 0u, 0xFFFFFFFFu}),
            "0 -2147483648 0 FFFFFFFF");
  EXPECT_EQ(FillTemplate("100%% %s", {"sure"}), "100% sure");
}

TEST(FillTemplate, LeavesOutWhatHasNoValue) {
  // A conversion with no argument left disappears, while a lone percent sign at the end of the
  // template stays as text.
  EXPECT_EQ(FillTemplate("a%sb%dc", {"x"}), "axbc");
  EXPECT_EQ(FillTemplate("trailing %", {}), "trailing %");
}

TEST(FormatErrorReport, HasTwoLinesWithNothingAfterTheMessage) {
  EXPECT_EQ(FormatErrorReport("C:\\games\\fix.exe", 0x1A2B, "File not found"),
            "Exception Exception in module C:\\games\\fix.exe at 00001A2B.\nFile not found");
}

TEST(FormatErrorReport, IsCutAt1023Characters) {
  const std::string head = "Exception Exception in module M at 00000000.\n";
  const std::string longMessage(2000, 'x');
  const std::string report = FormatErrorReport("M", 0, longMessage);
  // The limit covers the whole report, not just the message: the head takes 45 characters, so 978
  // of the 2000 remain.
  EXPECT_EQ(report, head + std::string(1023 - head.size(), 'x'));

  // Characters, not bytes: a Cyrillic message is cut after as many letters.
  std::string cyrillic;
  for (int i = 0; i < 2000; ++i) cyrillic += "Ж";
  const std::string cut = FormatErrorReport("M", 0, cyrillic);
  std::string expected = head;
  // The head is ASCII, so its byte count is also its character count. The 978 letters after it
  // take two bytes each in UTF-8, which makes this report 2001 bytes long.
  for (size_t i = head.size(); i < 1023; ++i) expected += "Ж";
  EXPECT_EQ(cut, expected);

  // A report of exactly 1023 characters is at the limit and must lose nothing.
  const std::string exact(1023 - head.size(), 'y');
  EXPECT_EQ(FormatErrorReport("M", 0, exact), head + exact);
}

struct FaultCase {
  const char* name;
  FaultFacts fault;
  ExceptionKind kind;
  const char* message;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name when a test fails.
void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

const FaultCase kFaultCases[] = {
    {"ReadInModule",
     {0xC0000005, 0x0040123F, "fix.exe", false, 0},
     ExceptionKind::AccessViolation,
     "Access violation at address 0040123F in module 'fix.exe'. Read of address 00000000"},
    {"WriteInModule",
     {0xC0000005, 0x7C801000, "kernel32.dll", true, 0xDEAD0},
     ExceptionKind::AccessViolation,
     "Access violation at address 7C801000 in module 'kernel32.dll'. Write of address 000DEAD0"},
    {"OutsideEveryModule",
     {0xC0000005, 0x00A00000, "", false, 0x10},
     ExceptionKind::AccessViolation,
     "Access violation at address 00A00000. Read of address 00000010"},
    {"StackOverflow",
     {0xC00000FD, 0x401000, "fix.exe", false, 0},
     ExceptionKind::StackOverflow,
     "Stack overflow"},
    {"IntegerDivision",
     {0xC0000094, 0x401000, "fix.exe", false, 0},
     ExceptionKind::DivisionByZero,
     "Division by zero"},
    {"FloatDivision",
     {0xC000008E, 0x401000, "fix.exe", false, 0},
     ExceptionKind::FloatDivisionByZero,
     "Division by zero"},
    {"FloatInvalid",
     {0xC0000090, 0x401000, "fix.exe", false, 0},
     ExceptionKind::InvalidFloatOperation,
     "Invalid floating point operation"},
    {"PrivilegedInstruction",
     {0xC0000096, 0x401000, "fix.exe", false, 0},
     ExceptionKind::PrivilegedInstruction,
     "Privileged instruction"},
    {"RangeCheck",
     {0xC000008C, 0x401000, "fix.exe", false, 0},
     ExceptionKind::RangeCheck,
     "Range check error"},
    {"IntegerOverflow",
     {0xC0000095, 0x401000, "fix.exe", false, 0},
     ExceptionKind::IntegerOverflow,
     "Integer overflow"},
    {"FloatDenormal",
     {0xC000008D, 0x401000, "fix.exe", false, 0},
     ExceptionKind::InvalidFloatOperation,
     "Invalid floating point operation"},
    {"FloatInexact",
     {0xC000008F, 0x401000, "fix.exe", false, 0},
     ExceptionKind::InvalidFloatOperation,
     "Invalid floating point operation"},
    {"FloatStackCheck",
     {0xC0000092, 0x401000, "fix.exe", false, 0},
     ExceptionKind::InvalidFloatOperation,
     "Invalid floating point operation"},
    {"FloatOverflow",
     {0xC0000091, 0x401000, "fix.exe", false, 0},
     ExceptionKind::FloatOverflow,
     "Floating point overflow"},
    {"FloatUnderflow",
     {0xC0000093, 0x401000, "fix.exe", false, 0},
     ExceptionKind::FloatUnderflow,
     "Floating point underflow"},
    {"ControlBreak",
     {0xC000013A, 0x401000, "fix.exe", false, 0},
     ExceptionKind::ControlBreak,
     "^C"},
    {"OtherFault",
     {0xC000001D, 0x401000, "fix.exe", false, 0},
     ExceptionKind::ExternalException,
     "External exception c000001d"},
    // A row's last 16 bits under another facility's high bits is no row of the table.
    {"RowCodeOfAnotherFacility",
     {0x80000094, 0x401000, "fix.exe", false, 0},
     ExceptionKind::ExternalException,
     "External exception 80000094"},
};

class FaultExceptionTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultExceptionTest, GetsTheKindAndTextOfItsRow) {
  const FaultCase& c = GetParam();
  const Exception e = FaultException(c.fault);
  EXPECT_EQ(e.Kind, c.kind);
  EXPECT_EQ(e.Message, c.message);
  // The system's fault code is not carried over into Code; an unlisted fault shows it in the
  // message instead, as OtherFault does.
  EXPECT_EQ(e.Code, 0);
  EXPECT_EQ(e.CodePosition, c.fault.address);
}

// Row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Faults, FaultExceptionTest, testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
