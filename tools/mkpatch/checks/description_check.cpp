#include "mkpatch/checks/description_check.h"

#include <algorithm>

#include "mkpatch/checks/wrong_input.h"
#include "mkpatch/shared/number_text.h"
#include "mkpatch/shared/tool_error.h"

namespace mkpatch {
namespace {

// The formats that a description is mistaken for, and whether their first
// bytes alone tell them: "MZ", "BM", "GIF89a" and "PATCH" may start a text
// too, so those count only in a file that holds a NUL byte, as they all do.
struct NotText {
  KnownFormat Format;
  bool ByStartAlone;
  const char* What;
};

constexpr NotText kNotTexts[] = {
    {KnownFormat::WindowsProgram, false, "a Windows program; is it the original?"},
    {KnownFormat::Zip, true, "a ZIP archive; is it the original?"},
    {KnownFormat::EmptyZip, true, "a ZIP archive"},
    {KnownFormat::Rar, true, "a RAR archive; is it the original?"},
    {KnownFormat::SevenZip, true, "a 7-Zip archive; is it the original?"},
    {KnownFormat::Gzip, true, "a gzip file; is it the original?"},
    {KnownFormat::Png, true, "a PNG image"},
    {KnownFormat::Jpeg, true, "a JPEG image"},
    {KnownFormat::Gif, false, "a GIF image"},
    {KnownFormat::Bmp, false, "a BMP image"},
    {KnownFormat::Pdf, true, "a PDF document; save the text as a plain text file"},
    {KnownFormat::Ips, false, "an IPS patch; is it the patch?"},
    {KnownFormat::Ips32, false, "an IPS32 patch"},
    {KnownFormat::Bps, false, "a BPS patch"},
    {KnownFormat::Ups, false, "a UPS patch"},
};

bool StartsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

// UTF-16 without a byte order mark: a NUL beside every character of a
// plain-Latin start.
bool LooksLikeUtf16(std::string_view bytes) {
  const size_t checked = std::min<size_t>(bytes.size(), 64) & ~size_t{1};
  if (checked == 0) return false;
  for (const size_t zeroAt : {size_t{0}, size_t{1}}) {
    bool all = true;
    for (size_t i = 0; i < checked && all; ++i) all = (bytes[i] == '\0') == (i % 2 == zeroAt);
    if (all) return true;
  }
  return false;
}

}  // namespace

void RequireDescriptionText(const std::string& name, std::string_view bytes) {
  const std::string refused = name + ": not a text file: ";
  const bool littleEndian = StartsWith(bytes, "\xFF\xFE");
  if (littleEndian || StartsWith(bytes, "\xFE\xFF")) {
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      if (bytes[i] == '\0' && bytes[i + 1] == '\0') {
        throw Refusal{refused + "it holds a NUL character at " + BytePosition(i) +
                      ", where the window would end the text"};
      }
    }
    return;
  }
  const size_t nul = bytes.find('\0');
  const KnownFormat format = FormatOf(bytes);
  for (const NotText& t : kNotTexts) {
    if (t.Format == format && (t.ByStartAlone || nul != std::string_view::npos)) {
      throw Refusal{refused + "it starts like " + t.What};
    }
  }
  if (nul == std::string_view::npos) return;
  if (LooksLikeUtf16(bytes)) {
    throw Refusal{refused +
                  "it holds NUL bytes, as UTF-16 without a byte order mark does; save it as "
                  "UTF-8, or as UTF-16 with a byte order mark"};
  }
  throw Refusal{refused + "it holds a NUL byte at " + BytePosition(nul) + "; is it the original?"};
}

}  // namespace mkpatch
