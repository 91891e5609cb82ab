/*
 * Turns fault facts and error messages into the text a user reads. FaultException picks a kind and
 * wording by fault code, and FormatErrorReport puts a message into the report line and cuts it to
 * length. Both build on FillTemplate, which walks a pattern once and takes the values in order.
 */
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

struct FaultRow {
  uint32_t code;
  ExceptionKind kind;
  const char* text;
};

// Several codes may share a kind, and two kinds may share a text, as both divisions by zero do;
// the kind tells those apart.
constexpr FaultRow kFaultRows[] = {
    {0xC0000094, ExceptionKind::DivisionByZero, "Division by zero"},
    {0xC000008C, ExceptionKind::RangeCheck, "Range check error"},
    {0xC0000095, ExceptionKind::IntegerOverflow, "Integer overflow"},
    {0xC0000090, ExceptionKind::InvalidFloatOperation, "Invalid floating point operation"},
    {0xC000008D, ExceptionKind::InvalidFloatOperation, "Invalid floating point operation"},
    {0xC000008F, ExceptionKind::InvalidFloatOperation, "Invalid floating point operation"},
    {0xC0000092, ExceptionKind::InvalidFloatOperation, "Invalid floating point operation"},
    {0xC000008E, ExceptionKind::FloatDivisionByZero, "Division by zero"},
    {0xC0000091, ExceptionKind::FloatOverflow, "Floating point overflow"},
    {0xC0000093, ExceptionKind::FloatUnderflow, "Floating point underflow"},
    {0xC0000096, ExceptionKind::PrivilegedInstruction, "Privileged instruction"},
    {0xC000013A, ExceptionKind::ControlBreak, "^C"},
    {0xC00000FD, ExceptionKind::StackOverflow, "Stack overflow"},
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
  // Kept out of the table because its text depends on the fault: a write to 0 from 0x00401000 with
  // no module gives "Access violation at address 00401000. Write of address 00000000".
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
    if (row.code == fault.code) return Exception{row.kind, 0, row.text, fault.address};
  }
  // A code without a row still shows its number, 0xC0000420 as "External exception c0000420".
  return Exception{ExceptionKind::ExternalException, 0, ExternalExceptionText(fault.code),
                   fault.address};
}
