// Growable arrays of plain values (bytes, numbers, small records copied as
// bytes), and the storage that the program's text shares with them. Every
// step that may allocate is one out-of-line function for all element types,
// so that a use costs a call where the standard containers put their growth
// and conversion code inline at every call site.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <vector>

class ListStorage {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }

 protected:
  ListStorage() = default;
  // The other storage's elements are taken over; it is left empty.
  ListStorage(ListStorage&& other) noexcept;
  ~ListStorage();
  ListStorage(const ListStorage&) = delete;
  ListStorage& operator=(const ListStorage&) = delete;

  // Frees what it holds and takes over the other storage's elements.
  void MoveFrom(ListStorage& other) noexcept;
  // Frees what it holds and holds the literal's count elements instead.
  void HoldLiteral(const void* literal, size_t count) noexcept;
  // Room for count elements of unit bytes each, and spare bytes after them;
  // what is held stays. Too much for memory raises "Out of memory".
  void Reserve(size_t count, size_t unit, size_t spare = 0);
  // Appends count elements copied from items, which may lie in the storage itself.
  void Append(const void* items, size_t count, size_t unit, size_t spare = 0);
  // Holds exactly count elements copied from items.
  void Assign(const void* items, size_t count, size_t unit, size_t spare = 0);
  // Holds count elements; those added are copies of the one at fill, or
  // left for the caller to fill when fill is null.
  void Resize(size_t count, size_t unit, const void* fill, size_t spare = 0);
  // An index past the end raises "Range check error" where it was given.
  void CheckIndex(size_t i) const;

  // A storage with data but no capacity holds a literal it does not own
  // (Text::Literal): it is never written or freed, and grows into a copy.
  unsigned char* data_ = nullptr;
  size_t size_ = 0;      // elements
  size_t capacity_ = 0;  // bytes; 0 for a literal
};

template <typename T>
class List : public ListStorage {
  static_assert(std::is_trivially_copyable_v<T>, "a List holds values copied as bytes");

 public:
  List() = default;
  List(std::initializer_list<T> items) { append(items.begin(), items.size()); }
  List(const T* items, size_t count) { append(items, count); }
  List(const T* begin, const T* end) { append(begin, static_cast<size_t>(end - begin)); }
  // count elements, each T{}.
  explicit List(size_t count) { resize(count); }
  List(const List& other) : ListStorage() { append(other.data(), other.size()); }
  List(List&& other) noexcept = default;
  // For the tools and tests, which keep the standard vector.
  List(const std::vector<T>& items) : List(items.data(), items.size()) {}
  operator std::vector<T>() const { return std::vector<T>(begin(), end()); }
  List& operator=(const List& other) {
    if (this != &other) assign(other.data(), other.size());
    return *this;
  }
  List& operator=(List&& other) noexcept {
    MoveFrom(other);
    return *this;
  }

  T* data() { return reinterpret_cast<T*>(data_); }
  const T* data() const { return reinterpret_cast<const T*>(data_); }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T& at(size_t i) {
    CheckIndex(i);
    return data()[i];
  }
  const T& at(size_t i) const {
    CheckIndex(i);
    return data()[i];
  }
  T& back() { return data()[size_ - 1]; }
  const T& back() const { return data()[size_ - 1]; }

  void reserve(size_t count) { Reserve(count, sizeof(T)); }
  void resize(size_t count) {
    const T fill{};
    Resize(count, sizeof(T), &fill);
  }
  // Only growth is a call: appending one by one is the lists' hot path.
  void push_back(const T& item) {
    if ((size_ + 1) * sizeof(T) <= capacity_) {
      std::memcpy(data_ + size_ * sizeof(T), &item, sizeof(T));
      ++size_;
    } else {
      Append(&item, 1, sizeof(T));
    }
  }
  void append(const T* items, size_t count) { Append(items, count, sizeof(T)); }
  void append(const T* begin, const T* end) { append(begin, static_cast<size_t>(end - begin)); }
  void assign(const T* items, size_t count) { Assign(items, count, sizeof(T)); }
  void assign(const T* begin, const T* end) { assign(begin, static_cast<size_t>(end - begin)); }
};

// The bytes of a file, a block, a journal.
using ByteList = List<uint8_t>;

// A growable array of values that own memory of ours (texts, lists and
// records of them): moved as bytes when the array grows, which holds for
// every such type of ours, as none points into itself; copied and ended
// one by one.
template <typename T>
class ObjectList : public ListStorage {
 public:
  ObjectList() = default;
  ObjectList(std::initializer_list<T> items) {
    for (const T& item : items) push_back(item);
  }
  ObjectList(const ObjectList& other) : ListStorage() { *this = other; }
  ObjectList(ObjectList&& other) noexcept = default;
  ObjectList& operator=(const ObjectList& other) {
    if (this == &other) return *this;
    clear();
    Reserve(other.size(), sizeof(T));
    for (const T& item : other) new (Extend()) T(item);
    return *this;
  }
  ObjectList& operator=(ObjectList&& other) noexcept {
    if (this != &other) {
      clear();
      MoveFrom(other);
    }
    return *this;
  }
  ~ObjectList() { clear(); }

  T* data() { return reinterpret_cast<T*>(data_); }
  const T* data() const { return reinterpret_cast<const T*>(data_); }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T& back() { return data()[size_ - 1]; }

  void push_back(T&& item) { new (Extend()) T(static_cast<T&&>(item)); }
  void push_back(const T& item) { new (Extend()) T(item); }
  void clear() {
    for (T& item : *this) item.~T();
    size_ = 0;
  }

 private:
  // Room for one more at the end, counted already.
  void* Extend() {
    Resize(size_ + 1, sizeof(T), nullptr);
    return data() + size_ - 1;
  }
};

// Element by element, as bytes: for values without padding.
bool SameBytes(const void* a, size_t aBytes, const void* b, size_t bBytes);

template <typename T>
bool operator==(const List<T>& a, const List<T>& b) {
  static_assert(std::has_unique_object_representations_v<T>, "compared as bytes");
  return SameBytes(a.data(), a.size() * sizeof(T), b.data(), b.size() * sizeof(T));
}
template <typename T>
bool operator==(const List<T>& a, const std::vector<T>& b) {
  static_assert(std::has_unique_object_representations_v<T>, "compared as bytes");
  return SameBytes(a.data(), a.size() * sizeof(T), b.data(), b.size() * sizeof(T));
}
