#include "mkpatch/checks/wrong_input.h"

#include <cctype>
#include <cstdio>

namespace mkpatch {
namespace {

bool StartsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

bool StartsWithNoCase(std::string_view bytes, std::string_view prefix) {
  if (bytes.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(bytes[i])) != prefix[i]) return false;
  }
  return true;
}

bool LooksLikeHtml(std::string_view bytes) {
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

KnownFormat FormatOf(std::string_view bytes) {
  struct Signature {
    std::string_view Start;
    KnownFormat Format;
  };
  static constexpr Signature kSignatures[] = {
      {"PATCH", KnownFormat::Ips},
      {"IPS32", KnownFormat::Ips32},
      {"BPS1", KnownFormat::Bps},
      {"UPS1", KnownFormat::Ups},
      {"PK\x03\x04", KnownFormat::Zip},
      {"PK\x05\x06", KnownFormat::EmptyZip},
      {"Rar!\x1A\x07", KnownFormat::Rar},
      {"7z\xBC\xAF\x27\x1C", KnownFormat::SevenZip},
      {"\x1F\x8B", KnownFormat::Gzip},
      {"MZ", KnownFormat::WindowsProgram},
      {"\x89PNG\r\n\x1A\n", KnownFormat::Png},
      {"\xFF\xD8\xFF", KnownFormat::Jpeg},
      {"GIF87a", KnownFormat::Gif},
      {"GIF89a", KnownFormat::Gif},
      {"BM", KnownFormat::Bmp},
      {"%PDF-", KnownFormat::Pdf},
  };
  for (const Signature& s : kSignatures) {
    if (StartsWith(bytes, s.Start)) return s.Format;
  }
  return KnownFormat::None;
}

std::string NameWrongInput(std::string_view bytes) {
  if (bytes.empty()) return "an empty file";
  switch (FormatOf(bytes)) {
    case KnownFormat::Bps:
      return "a BPS patch (\"BPS1\"), which the program cannot apply; convert it to IPS";
    case KnownFormat::Ups:
      return "a UPS patch (\"UPS1\"), which the program cannot apply; convert it to IPS";
    case KnownFormat::Ips32:
      return "an IPS32 patch (32-bit offsets), which the program cannot read";
    case KnownFormat::Zip:
      return "a ZIP archive; unpack the IPS file from it first";
    case KnownFormat::EmptyZip:
      return "an empty ZIP archive";
    case KnownFormat::Rar:
      return "a RAR archive; unpack the IPS file from it first";
    case KnownFormat::SevenZip:
      return "a 7-Zip archive; unpack the IPS file from it first";
    case KnownFormat::Gzip:
      return "a gzip file; unpack the IPS file from it first";
    case KnownFormat::WindowsProgram:
      return "a Windows executable";
    default:
      break;
  }
  if (LooksLikeHtml(bytes)) return "an HTML page (saved from a link instead of the file itself?)";
  return {};
}

std::string LeadingBytes(std::string_view bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < bytes.size() && i < count; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(bytes[i]));
    if (!text.empty()) text += ' ';
    text += hex;
  }
  return text;
}

}  // namespace mkpatch
