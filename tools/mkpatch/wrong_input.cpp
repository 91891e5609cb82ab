#include "mkpatch/wrong_input.h"

#include <cctype>
#include <cstdio>

namespace mkpatch {
namespace {

// substr stops at the end of bytes, so input shorter than the prefix compares unequal instead of
// being read past its end.
bool StartsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

// Only bytes is lowered, so prefix must be given in lower case: "<HTML" matches "<html".
bool StartsWithNoCase(std::string_view bytes, std::string_view prefix) {
  if (bytes.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(bytes[i])) != prefix[i]) return false;
  }
  return true;
}

bool LooksLikeHtml(std::string_view bytes) {
  // bytes is a view passed by value, so trimming it here leaves the caller's untouched.
  if (StartsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
  while (!bytes.empty() && std::isspace(static_cast<unsigned char>(bytes.front()))) {
    bytes.remove_prefix(1);
  }
  for (std::string_view tag : {"<!doctype html", "<html", "<head", "<body", "<!--", "<?xml"}) {
    if (StartsWithNoCase(bytes, tag)) return true;
  }
  return false;
}

}  // namespace

std::string NameWrongInput(std::string_view bytes) {
  struct Signature {
    std::string_view Start;
    const char* What;
  };
  static constexpr Signature kSignatures[] = {
      {"BPS1", "a BPS patch (\"BPS1\"), which the program cannot apply; convert it to IPS"},
      {"UPS1", "a UPS patch (\"UPS1\"), which the program cannot apply; convert it to IPS"},
      {"IPS32", "an IPS32 patch (32-bit offsets), which the program cannot read"},
      {"PK\x03\x04", "a ZIP archive; unpack the IPS file from it first"},
      {"PK\x05\x06", "an empty ZIP archive"},
      {"Rar!\x1A\x07", "a RAR archive; unpack the IPS file from it first"},
      {"7z\xBC\xAF\x27\x1C", "a 7-Zip archive; unpack the IPS file from it first"},
      {"\x1F\x8B", "a gzip file; unpack the IPS file from it first"},
      {"MZ", "a Windows executable"},
  };
  if (bytes.empty()) return "an empty file";
  for (const Signature& s : kSignatures) {
    if (StartsWith(bytes, s.Start)) return s.What;
  }
  if (LooksLikeHtml(bytes)) return "an HTML page (saved from a link instead of the file itself?)";
  return {};
}

std::string LeadingBytes(std::string_view bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < bytes.size() && i < count; ++i) {
    char hex[4];
    // The cast keeps a byte such as 0xFF from being sign-extended where char is signed; two digits
    // and the terminator then fit in hex.
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(bytes[i]));
    if (!text.empty()) text += ' ';
    text += hex;
  }
  return text;
}

}  // namespace mkpatch
