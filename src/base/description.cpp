#include "base/description.h"

#include "base/cp1251.h"
#include "base/text.h"
#include "base/texts.h"

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

void AppendUtf8(Text& text, char32_t c) {
  if (c < 0x80) {
    text.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    text.push_back(static_cast<char>(0xC0 | (c >> 6)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    text.push_back(static_cast<char>(0xE0 | (c >> 12)));
    text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    text.push_back(static_cast<char>(0xF0 | (c >> 18)));
    text.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// UTF-16 after its byte order mark, up to the first U+0000; an unpaired
// surrogate becomes U+FFFD, an odd last byte is dropped.
Text Utf16Text(std::string_view bytes, bool bigEndian) {
  const size_t units = bytes.size() / 2;
  const auto unitAt = [&](size_t i) {
    const auto byte = [&](size_t j) { return static_cast<unsigned char>(bytes[j]); };
    const size_t first = 2 * i;
    return static_cast<char16_t>(bigEndian ? byte(first) << 8 | byte(first + 1)
                                           : byte(first + 1) << 8 | byte(first));
  };
  Text text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < units; ++i) {
    const char16_t unit = unitAt(i);
    if (unit == 0) break;
    if (IsHighSurrogate(unit) && i + 1 < units && IsLowSurrogate(unitAt(i + 1))) {
      AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(text, 0xFFFD);
    } else {
      AppendUtf8(text, unit);
    }
  }
  return text;
}

// Length of the well-formed UTF-8 sequence at the start of bytes, or 0:
// no overlong forms, no surrogates, nothing above U+10FFFF. With cutShort, a
// sequence that the end of bytes cuts short counts when what there is of it
// is well-formed; its length is then what there is.
size_t Utf8SequenceLength(std::string_view bytes, bool cutShort = false) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length) {
    if (!cutShort) return 0;
    length = bytes.size();
  }
  if (length > 1 && (at(1) < low || at(1) > high)) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

bool IsUtf8WithNonAscii(std::string_view bytes, bool cutShort) {
  bool nonAscii = false;
  size_t i = 0;
  while (i < bytes.size()) {
    // ASCII without a call: a description file may be megabytes of it.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t n = Utf8SequenceLength(bytes.substr(i), cutShort);
    if (n == 0) return false;
    nonAscii = true;
    i += n;
  }
  return nonAscii;
}

// Copies UTF-8 text, replacing what is not well-formed by U+FFFD.
void AppendCleanUtf8(Text& text, std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t n = Utf8SequenceLength(bytes);
    if (n == 0) {
      AppendUtf8(text, 0xFFFD);
      bytes.remove_prefix(1);
    } else {
      text.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    }
  }
}

Text WithCrLf(const Text& text) {
  Text result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) result.push_back('\r');
    result.push_back(text[i]);
  }
  return result;
}

// The text of at most the first limit bytes after the byte order mark; the
// encoding is decided by all of them. With cutShort the bytes are the
// beginning of a longer text.
Text DecodedDescription(std::string_view bytes, size_t limit, bool cutShort) {
  if (bytes.starts_with(kUtf16LeBom)) return WithCrLf(Utf16Text(bytes.substr(2, limit), false));
  if (bytes.starts_with(kUtf16BeBom)) return WithCrLf(Utf16Text(bytes.substr(2, limit), true));
  const size_t nul = bytes.find('\0');
  // A NUL ends the text before any cut.
  cutShort = cutShort && nul == std::string_view::npos;
  bytes = bytes.substr(0, nul);
  Text text;
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    AppendCleanUtf8(text, bytes.substr(kUtf8Bom.size(), limit));
  } else if (IsUtf8WithNonAscii(bytes, cutShort)) {
    text.append(bytes.substr(0, limit));
  } else {
    for (const char byte : bytes.substr(0, limit))
      AppendUtf8(text, Cp1251Character(static_cast<unsigned char>(byte)));
  }
  return WithCrLf(text);
}

}  // namespace

Text DescriptionForDisplay(std::string_view bytes) {
  return DecodedDescription(bytes, bytes.size(), false);
}

Text DescriptionForBox(std::string_view bytes, std::string_view descriptionFile) {
  // No character takes more than four bytes: this many hold more characters
  // than the box is given, whatever the encoding.
  constexpr size_t kDecodedBytes = 4 * (kShownTextLimit + 1);
  const bool cutShort = bytes.size() >= kDescriptionBytesRead;
  return DescriptionWithinLimits(
      DecodedDescription(bytes.substr(0, kDescriptionBytesRead), kDecodedBytes, cutShort),
      descriptionFile);
}

Text DescriptionWithinLimits(Text text, std::string_view descriptionFile) {
  size_t lineStart = 0;
  size_t characters = 0;
  size_t lineCharacters = 0;
  size_t cut = text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    const char byte = text[i];
    if ((static_cast<unsigned char>(byte) & 0xC0) == 0x80) continue;  // inside a character
    if (byte == '\n') {
      lineStart = i + 1;
      lineCharacters = 0;
    } else if (characters >= kShownTextLimit ||
               (lineCharacters >= kShownParagraphLimit && byte != '\r')) {
      // Whole lines when any fit; a line too long by itself is cut inside.
      cut = lineStart > 0 && lineCharacters < kShownParagraphLimit ? lineStart : i;
      break;
    } else {
      ++lineCharacters;
    }
    if (byte != '\r') ++characters;
  }
  if (cut == text.size()) return text;
  while (cut > 0 && (text[cut - 1] == '\r' || text[cut - 1] == '\n')) --cut;
  text.resize(cut);
  text.append(kDescriptionCutMark);
  if (!descriptionFile.empty()) {
    text.append(kDescriptionCutFileLead);
    text.append(descriptionFile);
  }
  return text;
}

std::array<Text, 5> BuiltInSummary(uint64_t executableSize, std::string_view exeBaseName) {
  const Text size = UnsignedDecimalText(executableSize);
  return {
      Text(kSummaryMaker),
      Text(kSummaryParameters),
      Text(kSummaryDate),
      Joined(kSummarySizeLead, size, kSummarySizeTail),
      Joined(kSummaryNameLead, exeBaseName, kSummaryNameTail),
  };
}
