// Recognises files that are often given where an IPS patch belongs.
#pragma once

#include <string>
#include <string_view>

namespace mkpatch {

// What the bytes are instead of an IPS patch ("a ZIP archive; unpack the IPS
// file from it first"), or empty when they look like nothing we know.
std::string NameWrongInput(std::string_view bytes);

// The first bytes in hexadecimal, for a message: "3C 21 44 4F".
std::string LeadingBytes(std::string_view bytes, size_t count);

}  // namespace mkpatch
