// The one owner of a platform handle: it closes the handle once, in its
// destructor or on Close, and can be moved but not copied. Traits names the
// handle's type, its empty value, the test for a held handle and the closer.
#pragma once

#include <utility>

template <typename Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;

  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(); }

  Handle Get() const { return handle_; }
  bool IsValid() const { return Traits::IsValid(handle_); }
  Handle Release() { return std::exchange(handle_, Traits::Empty()); }
  // Closes the held handle, errors ignored, and holds the new one.
  void Reset(Handle handle = Traits::Empty()) noexcept {
    if (IsValid()) Traits::Close(handle_);
    handle_ = handle;
  }
  // Closes now; false when the platform refused, its error left to be read.
  bool Close() noexcept { return !IsValid() || Traits::Close(Release()); }
  // For a call that writes a new handle through a pointer.
  Handle* Receive() {
    Reset();
    return &handle_;
  }

 private:
  Handle handle_ = Traits::Empty();
};
