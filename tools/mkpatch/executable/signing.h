// Signing a finished patch executable with Debian's osslsigncode
// (Authenticode, SHA-256). The certificate table goes at the end, after the
// check block, where the program never reads.
#pragma once

#include <optional>
#include <string>

#include "mkpatch/pe/pe_signature.h"
#include "mkpatch/platform/tool_files.h"

namespace mkpatch {

struct SigningKey {
  std::string Pkcs12;                   // certificate and key
  std::optional<std::string> PassFile;  // its password, never on a command line
  // An RFC 3161 time-stamp server, whose countersignature keeps the
  // signature valid after the certificate has expired.
  std::optional<std::string> TimestampUrl;
};

// Signs the finished executable into out, which must still be open and
// empty, and finishes out. Refuses (Refusal) when osslsigncode fails or when
// the program would not read the same payload and block from the signed file.
CertificateTable SignExecutable(const PendingFile& unsignedFile, const SigningKey& key,
                                PendingFile& out);

}  // namespace mkpatch
