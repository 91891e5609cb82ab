// Minimal PE files of a chosen shape, for the checks that read a stub's
// headers, section and resource.
#pragma once

#include <cstdint>
#include <string>

// The fields of a minimal PE file that the stub check looks at.
struct StubShape {
  uint16_t Machine = 0x14C;
  uint16_t Characteristics = 0x0102;  // executable, 32-bit
  uint16_t Magic = 0x10B;
  uint16_t Subsystem = 2;
  uint32_t SectionSize = 0x200;
  std::string Appended;     // bytes after the last section
  bool EndsInZeros = true;  // the section's last four bytes
  // An RCDATA resource at the section's start, as the program's build has
  // it; no resource directory at all when the name is empty.
  std::string ResourceName = "TESSELK_STUB";
  std::string ResourceText = "tesselk stub 1.0.1 blocks 1 2";
  // The certificate table's size in its directory entry, as signing leaves it.
  uint32_t CertificateSize = 0;
};

// Headers of 0x200 bytes, one section of SectionSize bytes after them. The
// optional header is laid out as PE32+ when the magic says so (0x20B).
std::string MakeStub(const StubShape& shape = {});
