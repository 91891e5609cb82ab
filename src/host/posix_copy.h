// The POSIX host's own byte copy, shared by its file copies.
#pragma once

#include <cstddef>

namespace posix_copy {

// Writes every byte, retrying short writes and interruptions.
bool WriteAll(int fd, const void* bytes, size_t n);
// Reads `in` from where it stands to its end into `out`, through a buffer
// of `chunk` bytes. False on any failed read or write.
bool CopyToEnd(int in, int out, size_t chunk);

}  // namespace posix_copy
