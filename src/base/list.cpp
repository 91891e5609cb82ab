/*
 * Manages the raw block beneath the lists and the program's text; the element size and spare tail
 * come with each call, since neither is stored. Requests to grow pass BytesFor before memory is
 * asked for, and growth copies the old bytes into a new block. A capacity of 0 means nothing is
 * owned, which every freeing step tests first.
 */
#include "base/list.h"

#include <cstring>
#include <new>

#include "base/exception.h"

namespace {

// Bytes for count elements and the spare ones; more than memory can hold
// raises "Out of memory" where the list was asked to grow.
size_t BytesFor(size_t count, size_t unit, size_t spare, uintptr_t caller) {
  // Dividing keeps the test itself from overflowing: with a 32-bit size_t, unit 4 and no spare,
  // the largest count let through is 0x3FFFFFFF.
  if (count > (SIZE_MAX - spare) / unit) RaiseOutOfMemory(caller);
  return count * unit + spare;
}

}  // namespace

ListStorage::ListStorage(ListStorage&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
  other.data_ = nullptr;
  other.size_ = other.capacity_ = 0;
}

ListStorage::~ListStorage() {
  if (capacity_ != 0) ::operator delete(data_);
}

void ListStorage::MoveFrom(ListStorage& other) noexcept {
  // Without this, a list moved to itself would free its block and end up empty.
  if (this == &other) return;
  if (capacity_ != 0) ::operator delete(data_);
  data_ = other.data_;
  size_ = other.size_;
  capacity_ = other.capacity_;
  other.data_ = nullptr;
  other.size_ = other.capacity_ = 0;
}

void ListStorage::HoldLiteral(const void* literal, size_t count) noexcept {
  if (capacity_ != 0) ::operator delete(data_);
  data_ = static_cast<unsigned char*>(const_cast<void*>(literal));
  size_ = count;
  capacity_ = 0;
}

void ListStorage::Reserve(size_t count, size_t unit, size_t spare) {
  const size_t needed = BytesFor(count, unit, spare, TESSELK_CALLER_POSITION());
  if (needed <= capacity_) return;
  auto* const block = static_cast<unsigned char*>(::operator new(needed));
  // All size_ elements are copied whatever count is, so a holder of a literal must ask for at
  // least size_, as Text::reserve does.
  if (size_ != 0) std::memcpy(block, data_, size_ * unit);
  if (capacity_ != 0) ::operator delete(data_);
  data_ = block;
  capacity_ = needed;
}

void ListStorage::Append(const void* items, size_t count, size_t unit, size_t spare) {
  const size_t used = size_ * unit;
  const size_t needed = BytesFor(count, unit, spare + used, TESSELK_CALLER_POSITION());
  unsigned char* old = nullptr;
  bool ownsOld = false;
  if (needed > capacity_) {
    // At least half as much again, so that appending one by one stays linear.
    const size_t larger = capacity_ + capacity_ / 2;
    // With 8 bytes held, a need of 9 gives 12 and a need of 20 gives 20.
    const size_t capacity = larger > needed ? larger : needed;
    auto* const block = static_cast<unsigned char*>(::operator new(capacity));
    if (used != 0) std::memcpy(block, data_, used);
    // Kept until the items are copied: they may lie in it.
    old = data_;
    ownsOld = capacity_ != 0;
    data_ = block;
    capacity_ = capacity;
  }
  if (count != 0) std::memcpy(data_ + used, items, count * unit);
  if (ownsOld) ::operator delete(old);
  size_ += count;
}

void ListStorage::Assign(const void* items, size_t count, size_t unit, size_t spare) {
  const size_t bytes = count * unit;
  if (BytesFor(count, unit, spare, TESSELK_CALLER_POSITION()) > capacity_) {
    // The copy is made first, so items may lie in the old block, which MoveFrom frees only
    // afterwards.
    ListStorage fresh;
    fresh.Append(items, count, unit, spare);
    MoveFrom(fresh);
    return;
  }
  if (bytes != 0) std::memmove(data_, items, bytes);
  size_ = count;
}

void ListStorage::Resize(size_t count, size_t unit, const void* fill, size_t spare) {
  if (count > size_) {
    if (BytesFor(count, unit, spare, TESSELK_CALLER_POSITION()) > capacity_) {
      // Half as much again at least, so that growing one by one stays linear.
      const size_t larger = capacity_ / unit + capacity_ / unit / 2;
      Reserve(count > larger ? count : larger, unit, spare);
    }
    if (fill == nullptr) {
      size_ = count;
      return;
    }
    // Reserve may have freed the old block by now, so fill must not point into this storage.
    unsigned char* at = data_ + size_ * unit;
    if (unit == 1) {
      std::memset(at, *static_cast<const unsigned char*>(fill), count - size_);
    } else {
      for (size_t i = size_; i < count; ++i, at += unit) std::memcpy(at, fill, unit);
    }
  }
  size_ = count;
}

void ListStorage::CheckIndex(size_t i) const {
  if (i >= size_) RaiseRangeCheck(TESSELK_CALLER_POSITION());
}

bool SameBytes(const void* a, size_t aBytes, const void* b, size_t bBytes) {
  // An empty list may have null data, which memcmp must not be given.
  return aBytes == bBytes && (aBytes == 0 || std::memcmp(a, b, aBytes) == 0);
}
