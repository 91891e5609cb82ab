#include "base/report_text.h"

#include "base/text.h"

namespace {

// Where a text of at most limit characters ends, counting UTF-8 sequences.
size_t CutPosition(std::string_view text, size_t limit) {
  // Only bytes that start a sequence are counted, so the cut falls before a whole character: for
  // "aйb" and a limit of 2 it returns 3, just past the two bytes of "й".
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool continuation = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    if (continuation) continue;
    if (characters == limit) return i;
    ++characters;
  }
  return text.size();
}

// The texts of the rows, one after the other, each ended by its NUL.
constexpr char kFaultTexts[] =
    "Division by zero\0Range check error\0Integer overflow\0Invalid floating point operation\0"
    "Floating point overflow\0Floating point underflow\0Privileged instruction\0^C\0"
    "Stack overflow";

consteval uint8_t FaultText(int n) {
  return PackedTextAt(kFaultTexts, n);
}

// Every code here is 0xC000xxxx: a row holds its last 16 bits, its kind and
// where its text starts in kFaultTexts.
struct FaultRow {
  uint16_t code;
  ExceptionKind kind;
  uint8_t text;
};

constexpr uint32_t kFaultCodeHigh = 0xC0000000;

constexpr FaultRow kFaultRows[] = {
    {0x0094, ExceptionKind::DivisionByZero, FaultText(0)},
    {0x008C, ExceptionKind::RangeCheck, FaultText(1)},
    {0x0095, ExceptionKind::IntegerOverflow, FaultText(2)},
    {0x0090, ExceptionKind::InvalidFloatOperation, FaultText(3)},
    {0x008D, ExceptionKind::InvalidFloatOperation, FaultText(3)},
    {0x008F, ExceptionKind::InvalidFloatOperation, FaultText(3)},
    {0x0092, ExceptionKind::InvalidFloatOperation, FaultText(3)},
    {0x008E, ExceptionKind::FloatDivisionByZero, FaultText(0)},
    {0x0091, ExceptionKind::FloatOverflow, FaultText(4)},
    {0x0093, ExceptionKind::FloatUnderflow, FaultText(5)},
    {0x0096, ExceptionKind::PrivilegedInstruction, FaultText(6)},
    {0x013A, ExceptionKind::ControlBreak, FaultText(7)},
    {0x00FD, ExceptionKind::StackOverflow, FaultText(8)},
};

constexpr uint32_t kAccessViolation = 0xC0000005;

}  // namespace

Text FillTemplate(std::string_view pattern, std::initializer_list<TemplateValue> values) {
  Text text;
  auto next = values.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A lone % at the very end has no conversion letter after it and is kept as text.
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      text.push_back(pattern[i]);
      continue;
    }
    const char conversion = pattern[++i];
    if (conversion == '%') {
      text.push_back('%');
      continue;
    }
    if (next == values.end()) continue;
    // The value is used up even when its kind does not fit or the letter is unknown, so later
    // conversions still meet their own values.
    const TemplateValue& value = *next++;
    switch (conversion) {
      case 's':
        if (!value.isNumber) text.append(value.text);
        break;
      case 'd':
        // The cast brings back the sign: 0xFFFFFFFF is written as -1.
        if (value.isNumber) text.append(DecimalText(static_cast<int32_t>(value.number)));
        break;
      case 'x':
        if (value.isNumber) text.append(LowerHexText(value.number));
        break;
      case 'p':
        if (value.isNumber) text.append(HexText8(value.number));
        break;
      default:
        break;
    }
  }
  return text;
}

Text FormatErrorReport(std::string_view modulePath, uint32_t offset, std::string_view message) {
  // The message goes in as a value and is not scanned again, so a % inside it stays as it is.
  Text text = FillTemplate("Exception %s in module %s at %p.\n%s%s",
                           {"Exception", modulePath, offset, message, ""});
  text.resize(CutPosition(text, kReportLimit));
  return text;
}

Text ExternalExceptionText(uint32_t code) {
  return FillTemplate("External exception %x", {code});
}

Exception FaultException(const FaultFacts& fault) {
  if (fault.code == kAccessViolation) {
    const char* const access = fault.write ? "Write" : "Read";
    Text text =
        fault.moduleName.empty()
            ? FillTemplate("Access violation at address %p. %s of address %p",
                           {fault.address, access, fault.accessedAddress})
            : FillTemplate("Access violation at address %p in module '%s'. %s of address %p",
                           {fault.address, fault.moduleName, access, fault.accessedAddress});
    return Exception{ExceptionKind::AccessViolation, 0, std::move(text), fault.address};
  }
  for (const FaultRow& row : kFaultRows) {
    if ((kFaultCodeHigh | row.code) == fault.code) {
      return Exception{row.kind, 0, kFaultTexts + row.text, fault.address};
    }
  }
  return Exception{ExceptionKind::ExternalException, 0, ExternalExceptionText(fault.code),
                   fault.address};
}
