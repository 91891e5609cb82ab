// Unix symbolic links in Wine's view of the file system: Wine can neither
// make nor remove them itself, so Unix programs do, started through Wine.
#pragma once

#include <string>

namespace e2e {

// A link at a Windows path to a Unix path, such as a device, for as long as
// the object lives.
class UnixLink {
 public:
  UnixLink(const std::string& path, const std::string& target);
  ~UnixLink();
  UnixLink(const UnixLink&) = delete;
  UnixLink& operator=(const UnixLink&) = delete;

  // False when the link did not appear within ten seconds.
  bool Made() const { return made_; }

 private:
  std::string path_;
  std::string unixPath_;  // empty when Wine gave none
  bool made_ = false;
};

}  // namespace e2e
