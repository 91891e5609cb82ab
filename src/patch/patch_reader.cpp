/*
 * Reads the payload into memory once, then steps a RecordStream over that buffer.
 */
#include "patch/patch_reader.h"

#include "base/exception.h"

PatchReader::PatchReader(ByteFile& file, uint32_t firstRecord)
    : file_(file), firstRecord_(firstRecord) {}

void PatchReader::Load() {
  // Set before the read, so a later Next does not repeat one that threw.
  loaded_ = true;
  ReadToEnd(file_, firstRecord_, bytes_);
  // Points into bytes_, so it must follow the read.
  stream_ = RecordStream(bytes_.data(), bytes_.size());
}

__attribute__((noinline)) bool PatchReader::Next(PatchRecord& record) {
  if (!loaded_) Load();
  switch (stream_.Next(record)) {
    case RecordStep::Record:
      return true;
    case RecordStep::Terminator:
      // Leave the file where reading field by field would have left it.
      file_.SeekTo(Position());
      return false;
    case RecordStep::Cut:
      break;
  }
  // Only Cut gets here; the other steps have returned.
  RaiseFileIoError(kIoEndOfFile, TESSELK_CALLER_POSITION());
}
