#include "mkpatch/shared/printable_text.h"

#include <cstdint>

namespace mkpatch {

void AppendPrintable(std::string& out, char c) {
  const auto byte = static_cast<uint8_t>(c);
  if (byte >= 0x20 && byte != 0x7F) {
    out += c;
    return;
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) AppendPrintable(out, c);
  return out;
}

}  // namespace mkpatch
