// Bytes as the tests write and compare them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes BytesOf(std::string_view text);
Bytes Join(std::initializer_list<Bytes> parts);
