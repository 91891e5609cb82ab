// Recognises files that are often given where another kind belongs: an
// archive or a program in place of an IPS patch or of a text.
#pragma once

#include <string>
#include <string_view>

namespace mkpatch {

enum class KnownFormat {
  None,
  Ips,
  Ips32,
  Bps,
  Ups,
  Zip,
  EmptyZip,
  Rar,
  SevenZip,
  Gzip,
  WindowsProgram,
  Png,
  Jpeg,
  Gif,
  Bmp,
  Pdf,
};

// The format the bytes start like, by its first bytes alone.
KnownFormat FormatOf(std::string_view bytes);

// What the bytes are instead of an IPS patch ("a ZIP archive; unpack the IPS
// file from it first"), or empty when they look like nothing we know.
std::string NameWrongInput(std::string_view bytes);

// The first bytes in hexadecimal, for a message: "3C 21 44 4F".
std::string LeadingBytes(std::string_view bytes, size_t count);

}  // namespace mkpatch
