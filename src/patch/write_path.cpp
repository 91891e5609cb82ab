#include "patch/write_path.h"

#include <algorithm>

#include "patch/record_writer.h"

namespace {

// The ranges' bytes in pieces of at most 1 MiB that end where sectors do, as
// the journal's check takes them; then the file's new length.
void WriteRanges(const FileWrite& write) {
  constexpr uint32_t kPiece = 1024 * 1024;
  ByteFile& file = *write.File;
  const List<ByteRange>& ranges = *write.Ranges;
  ByteList bytes;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const ByteRange& range = ranges[i];
    file.SeekTo(range.Position);
    for (uint64_t done = 0; done < range.Length;) {
      const uint64_t at = range.Position + done;
      const auto part =
          static_cast<uint32_t>(std::min<uint64_t>(range.Length - done, kPiece - at % kPiece));
      bytes.resize(part);
      write.Bytes->Fill(i, done, bytes.data(), part);
      file.WriteExact(bytes.data(), part);
      done += part;
    }
  }
  file.SetFileSize(write.NewLength);
}

}  // namespace

void WriteThrough(std::span<const FileWrite> writes) {
  for (const FileWrite& write : writes) {
    if (write.Plan != nullptr) {
      write.Through->Save(*write.File, *write.Plan);
    } else {
      write.Through->Save(*write.File, *write.Ranges, write.NewLength, *write.Bytes);
    }
  }
  for (const FileWrite& write : writes) {
    if (write.Plan != nullptr) {
      WriteRecords(*write.File, *write.Plan);
    } else {
      WriteRanges(write);
    }
    write.File->Flush();
  }
}

void FinishWrites(std::span<const FileWrite> writes) {
  for (const FileWrite& write : writes) write.Through->Finish();
}
