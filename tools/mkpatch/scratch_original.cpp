#include "mkpatch/scratch_original.h"

#include <cerrno>
#include <cstring>

#include "base/exception.h"
#include "host/byte_file.h"
#include "mkpatch/file_platform.h"
#include "mkpatch/program_apply.h"
#include "mkpatch/tool_error.h"

namespace mkpatch {
namespace {

void CopyInBlocks(const std::string& name, PendingFile& copy) {
  std::string why;
  std::FILE* file = OpenForReading(name, why);
  if (file == nullptr) throw Refusal{name + ": cannot open it: " + why};
  std::string block(1 << 20, '\0');
  size_t count;
  try {
    while ((count = std::fread(block.data(), 1, block.size(), file)) > 0) {
      copy.Write(std::string_view(block.data(), count));
    }
  } catch (...) {
    std::fclose(file);
    throw;
  }
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) throw Refusal{name + ": cannot read it: " + std::strerror(error)};
  copy.Finish();
}

}  // namespace

ScratchOriginal::ScratchOriginal(const std::string& originalName)
    : name_(originalName), scratch_(ScratchName("original")) {
  CopyInBlocks(originalName, scratch_);
  try {
    ByteFile file;
    file.BindName(scratch_.TemporaryName());
    file.OpenExisting();
    original_ = FingerprintOf(file);
    file.CloseByteFile();
  } catch (const Exception& e) {
    throw Refusal{scratch_.TemporaryName() + ": reading the copy of " + originalName +
                  " failed: " + IoErrorText(e.Code)};
  }
}

std::optional<uint8_t> ScratchOriginal::ByteAt(uint32_t position) {
  if (position >= original_.Size) return std::nullopt;
  try {
    ByteFile file;
    file.BindName(scratch_.TemporaryName());
    file.OpenExisting();
    uint8_t byte = 0;
    file.SeekTo(position);
    file.ReadExact(&byte, 1);
    file.CloseByteFile();
    return byte;
  } catch (const Exception& e) {
    throw Refusal{scratch_.TemporaryName() + ": reading the copy of " + name_ +
                  " failed: " + IoErrorText(e.Code)};
  }
}

Fingerprint ScratchOriginal::Apply(const std::vector<PatchRecord>& records) {
  try {
    WriteWithProgram(scratch_.TemporaryName(), records);
    // Read back through a new handle, as the patch executable does.
    ByteFile file;
    file.BindName(scratch_.TemporaryName());
    file.OpenExisting();
    const Fingerprint patched = FingerprintOf(file);
    file.CloseByteFile();
    return patched;
  } catch (const Exception& e) {
    throw Refusal{name_ + ": the patch does not apply to it as the program applies it: " +
                  "the program's writer failed on the copy " + scratch_.TemporaryName() + ": " +
                  IoErrorText(e.Code)};
  }
}

}  // namespace mkpatch
