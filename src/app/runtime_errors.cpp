// Failures that the C++ run-time detects are raised as our Exception, with
// the texts of the run-time failure table. Defining these here also keeps
// the library's own versions, which would throw, out of the program.
#include <bits/functexcept.h>

#include <cstdlib>
#include <new>

#include "base/exception.h"

namespace std {

void __throw_bad_alloc() {
  RaiseOutOfMemory(TESSELK_CALLER_POSITION());
}
void __throw_bad_array_new_length() {
  RaiseOutOfMemory(TESSELK_CALLER_POSITION());
}
// A length beyond what a container can hold is a request for too much memory.
void __throw_length_error(const char*) {
  RaiseOutOfMemory(TESSELK_CALLER_POSITION());
}
void __throw_logic_error(const char*) {
  RaiseRangeCheck(TESSELK_CALLER_POSITION());
}
void __throw_invalid_argument(const char*) {
  RaiseRangeCheck(TESSELK_CALLER_POSITION());
}
void __throw_out_of_range(const char*) {
  RaiseRangeCheck(TESSELK_CALLER_POSITION());
}
void __throw_out_of_range_fmt(const char*, ...) {
  RaiseRangeCheck(TESSELK_CALLER_POSITION());
}

}  // namespace std

void* operator new(std::size_t size) {
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  RaiseOutOfMemory(TESSELK_CALLER_POSITION());
}

void* operator new[](std::size_t size) {
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  RaiseOutOfMemory(TESSELK_CALLER_POSITION());
}

void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
