// The platform-independent members of ByteFile; each back end supplies the rest.
#include "host/byte_file.h"

#include <utility>

ByteFile::~ByteFile() {
  CloseQuietly();
}

ByteFile::ByteFile(ByteFile&& other) noexcept
    : name_(std::move(other.name_)),
      bound_(std::exchange(other.bound_, false)),
      handle_(std::exchange(other.handle_, kClosed)) {
  other.name_.clear();
}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept {
  if (this != &other) {
    CloseQuietly();
    name_ = std::move(other.name_);
    other.name_.clear();
    bound_ = std::exchange(other.bound_, false);
    handle_ = std::exchange(other.handle_, kClosed);
  }
  return *this;
}

void ByteFile::BindName(std::string_view name) {
  CloseQuietly();
  name_.assign(name);
  bound_ = true;
}
