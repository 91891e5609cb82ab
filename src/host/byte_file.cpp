// The platform-independent members of ByteFile; each back end supplies the rest.
#include "host/byte_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#ifdef TESSELK_COUNTS_OURS
#include <mutex>
#include <set>
#endif

#ifdef TESSELK_COUNTS_OURS
namespace {

// A ByteFile may be a global (the working copy's), made before any other
// static: the list is made at its first use, and never goes.
struct Living {
  std::mutex guard;
  std::set<const ByteFile*> files;
};

Living& LivingList() {
  static Living* const living = new Living;
  return *living;
}

void Enlist(const ByteFile* file) {
  Living& living = LivingList();
  const std::lock_guard<std::mutex> hold(living.guard);
  living.files.insert(file);
}

}  // namespace

ByteFile::ByteFile() {
  Enlist(this);
}

ByteFile::~ByteFile() {
  Living& living = LivingList();
  const std::lock_guard<std::mutex> hold(living.guard);
  living.files.erase(this);
}

std::vector<const ByteFile*> LivingByteFiles() {
  Living& living = LivingList();
  const std::lock_guard<std::mutex> hold(living.guard);
  return std::vector<const ByteFile*>(living.files.begin(), living.files.end());
}
#endif

ByteFile::ByteFile(ByteFile&& other) noexcept
    : name_(std::move(other.name_)),
      bound_(std::exchange(other.bound_, false)),
      file_(std::move(other.file_)) {
  other.name_.clear();
#ifdef TESSELK_COUNTS_OURS
  Enlist(this);
#endif
}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept {
  // Without this test, moving a file onto itself would clear its own name and binding.
  if (this != &other) {
    name_ = std::move(other.name_);
    other.name_.clear();
    bound_ = std::exchange(other.bound_, false);
    file_ = std::move(other.file_);
  }
  return *this;
}

void ByteFile::BindName(std::string_view name) {
  file_.Reset();
  name_.assign(name);
  bound_ = true;
}

void CloseOnWayOut::Close(void* file) {
  static_cast<ByteFile*>(file)->CloseQuietly();
}

namespace {

// One reader for both kinds of byte buffer.
template <typename Bytes>
void ReadToEndInto(ByteFile& file, uint64_t position, Bytes& bytes) {
  bytes.clear();
  if (position >= kLargestPosition) return;
  const uint64_t size = std::min(file.FileSize(), kLargestPosition);
  // Sized up front so that reads go straight into bytes: a file of 10000 bytes read from 4000 gets
  // 6000.
  if (size > position) bytes.resize(static_cast<size_t>(size - position));
  file.SeekTo(position);
  size_t got = 0;
  for (;;) {
    // Cannot wrap: position is below the limit, and each read is capped at the room left.
    const uint64_t room = kLargestPosition - position - got;
    if (room == 0) break;
    if (got == bytes.size()) {
      // The recorded size is only a hint: whatever follows it is read too.
      uint8_t more[4096];
      // With the buffer full, a read into the stack finds the end without growing bytes for
      // nothing.
      const uint32_t n =
          file.ReadCounted(more, static_cast<uint32_t>(std::min<uint64_t>(sizeof more, room)));
      if (n == 0) break;
      bytes.resize(got + n);
      std::memcpy(bytes.data() + got, more, n);
      got += n;
      continue;
    }
    const uint32_t want =
        static_cast<uint32_t>(std::min<uint64_t>({bytes.size() - got, kLargestTransfer, room}));
    const uint32_t n = file.ReadCounted(bytes.data() + got, want);
    if (n == 0) break;
    got += n;
  }
  // Cuts off the unread tail when the file ended before its recorded size.
  bytes.resize(got);
}

}  // namespace

void ReadToEnd(ByteFile& file, uint64_t position, ByteList& bytes) {
  ReadToEndInto(file, position, bytes);
}

void ReadToEnd(ByteFile& file, uint64_t position, std::vector<uint8_t>& bytes) {
  ReadToEndInto(file, position, bytes);
}
