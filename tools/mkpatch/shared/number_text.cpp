#include "mkpatch/shared/number_text.h"

#include <cstdio>

namespace mkpatch {

std::string HexNumber(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

std::string BytePosition(uint64_t position) {
  return "byte " + std::to_string(position) + " (" + HexNumber(position) + ")";
}

std::string Counted(uint64_t count, const char* singular, const char* plural) {
  return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

}  // namespace mkpatch
