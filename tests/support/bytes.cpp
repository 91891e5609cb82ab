/*
 * Copies text to bytes and back one to one, zero bytes included and no terminator added, and joins
 * parts in the given order.
 */
#include "bytes.h"

Bytes BytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

std::string TextOf(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}
