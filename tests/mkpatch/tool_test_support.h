// Fixtures for the mkpatch tests: a scratch folder, synthetic stubs, and
// running the tool's command line in-process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mkpatch_test {

// A fresh folder, removed with everything in it at the end of the test.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string Path(const std::string& name) const;
  std::string Write(const std::string& name, const std::string& bytes) const;
  // Names of the files in the folder, sorted.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path folder_;
};

std::string ReadBytes(const std::string& path);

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
  std::string ResourceText = "tesselk stub 1.0.1";
};

// Headers of 0x200 bytes, one section of SectionSize bytes after them.
std::string MakeStub(const StubShape& shape = {});

struct ToolRun {
  int Status;
  std::string Out;
  std::string Err;
};
ToolRun RunTool(const std::vector<std::string>& arguments);

// "PATCH", the given records' bytes, "EOF".
std::string Ips(const std::string& records);
// One data record or run record, as bytes.
std::string DataRecord(uint32_t offset, const std::string& data);
std::string RunRecord(uint32_t offset, uint16_t count, uint8_t value);

}  // namespace mkpatch_test
