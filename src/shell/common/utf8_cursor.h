#pragma once
// Steps through a text one UTF-8 code point at a time. A byte that does not start a valid,
// shortest-form sequence is taken as one unit of its own (valued kStrayByteBase + the byte), so
// every text, valid or not, splits into units that cover it exactly.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::shell::detail {

inline constexpr char32_t kStrayByteBase = 0x110000;

struct Utf8Unit {
  char32_t value;
  std::size_t length;  // bytes taken, at least 1
};

Utf8Unit next_utf8_unit(std::string_view text, std::size_t at);

}  // namespace qv::shell::detail
