#include "base/texts.h"

char kFixedTextsUtf8[fixed_texts::kUtf8Size];

namespace {

constexpr std::array<char, fixed_texts::kCp1251Size> kCp1251Texts = fixed_texts::Cp1251Texts();

// First of the static initialisers: code that another one runs may show a text.
[[gnu::constructor(101)]] void PutFixedTextsIntoUtf8() {
  char* into = kFixedTextsUtf8;
  for (const char byte : kCp1251Texts) {
    const char32_t c = Cp1251Character(static_cast<unsigned char>(byte));
    if (c < 0x80) {
      *into++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *into++ = static_cast<char>(0xC0 | (c >> 6));
      *into++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *into++ = static_cast<char>(0xE0 | (c >> 12));
      *into++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *into++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

}  // namespace
