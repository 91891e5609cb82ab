// Texts of the error report and of faults the system reports, filled from
// templates as wvsprintf would: %s text, %d signed decimal, %x lower-case
// hexadecimal, %p eight upper-case hexadecimal digits. Portable.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "base/exception.h"
#include "base/text.h"

struct TemplateValue {
  TemplateValue(std::string_view text) : text(text) {}
  TemplateValue(const char* text) : text(text) {}
  TemplateValue(const Text& text) : text(text) {}
  TemplateValue(uint32_t number) : number(number), isNumber(true) {}

  std::string_view text;
  uint32_t number = 0;
  bool isNumber = false;
};

// Values are taken in order; a conversion without a value of its kind, or
// past the last value, is left out. "%%" gives "%".
Text FillTemplate(std::string_view pattern, std::initializer_list<TemplateValue> values);

// The report's longest text, in characters.
inline constexpr size_t kReportLimit = 1023;

// "Exception Exception in module <path> at <offset>.\n<message>", cut at
// kReportLimit characters (never inside a UTF-8 sequence).
Text FormatErrorReport(std::string_view modulePath, uint32_t offset, std::string_view message);

// What the system said about a fault, with the module already looked up.
struct FaultFacts {
  uint32_t code;                // the system's fault number
  uint32_t address;             // the faulting code address
  std::string_view moduleName;  // file name of the module holding it; empty if none
  bool write;                   // for an access violation: a write rather than a read
  uint32_t accessedAddress;     // for an access violation
};

// The Exception a fault becomes: its kind and its text.
Exception FaultException(const FaultFacts& fault);

// "External exception %x" filled with the code.
Text ExternalExceptionText(uint32_t code);
