// The platform-independent members of ByteFile; each back end supplies the rest.
#include "host/byte_file.h"

#include <utility>

ByteFile::~ByteFile() = default;

ByteFile::ByteFile(ByteFile&& other) noexcept
    : name_(std::move(other.name_)),
      bound_(std::exchange(other.bound_, false)),
      file_(std::move(other.file_)) {
  other.name_.clear();
}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept {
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
