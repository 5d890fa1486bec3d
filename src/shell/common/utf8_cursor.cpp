/*
 * Decodes the sequence at `at` from its lead byte's pattern, and on any fault returns the one-byte
 * stray unit instead.
 */
#include "shell/common/utf8_cursor.h"

namespace qv::shell::detail {

Utf8Unit next_utf8_unit(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  if (lead < 0x80) return {lead, 1};
  // A stray byte gets a value past the last code point, so no character set can contain it.
  const Utf8Unit raw{kStrayByteBase + lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1Fu, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0Fu, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07u, minimum = 0x10000;
  } else {
    return raw;
  }
  // A sequence cut short by the end of the text is stray.
  if (text.size() - at < length) return raw;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[at + i]);
    if ((next & 0xC0) != 0x80) return raw;
    value = (value << 6) | (next & 0x3Fu);
  }
  // minimum refuses overlong forms: C0 80 decodes to 0, below 0x80.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return raw;
  return {value, length};
}

}  // namespace qv::shell::detail
