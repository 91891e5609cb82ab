/*
 * Copies the original into a scratch file, fingerprints the copy, and later patches it in place.
 * Every read after the copying goes to the scratch file, so the original itself is opened only
 * once. ByteAt therefore has to be called before Apply: afterwards it would give patched bytes.
 */
#include "mkpatch/scratch_original.h"

#include "base/exception.h"
#include "host/byte_file.h"
#include "mkpatch/program_apply.h"
#include "mkpatch/tool_error.h"

namespace mkpatch {
namespace {

void CopyInBlocks(const std::string& name, PendingFile& copy) {
  InputFile file(name);
  std::string block(1 << 20, '\0');
  // A count of zero ends the loop, so an empty original leaves an empty copy.
  while (const size_t count = file.Read(block.data(), block.size())) {
    copy.Write(std::string_view(block.data(), count));
  }
  copy.Finish();
}

}  // namespace

ScratchOriginal::ScratchOriginal(const std::string& originalName)
    : name_(originalName), scratch_(PendingFile::Scratch("original")) {
  CopyInBlocks(originalName, scratch_);
  try {
    ByteFile file;
    file.BindName(scratch_.TemporaryName());
    file.OpenExisting();
    // Taken from the finished copy, the very bytes that Apply will change, and before any record
    // is written.
    original_ = FingerprintOf(file);
    file.CloseByteFile();
  } catch (const Exception& e) {
    throw Refusal{originalName + ": reading " + scratch_.Shown() +
                  " failed: " + IoErrorText(e.Code)};
  }
}

std::optional<uint8_t> ScratchOriginal::ByteAt(uint32_t position) {
  // Position equal to the size is already past the end; an empty file has no byte at all.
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
    throw Refusal{name_ + ": reading " + scratch_.Shown() + " failed: " + IoErrorText(e.Code)};
  }
}

Fingerprint ScratchOriginal::Apply(const std::vector<PatchRecord>& records) {
  try {
    // Changes the scratch file itself, so a second call would patch the result of the first.
    // Original() keeps the fingerprint taken before.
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
                  "the program's writer failed on " + scratch_.Shown() + ": " +
                  IoErrorText(e.Code)};
  }
}

}  // namespace mkpatch
