#pragma once
// Byte text to Unicode text, and splitting at white space. Platform-neutral.

#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// The bytes as UTF-8 text: every maximal ill-formed subsequence becomes one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// True for the characters with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// The non-empty pieces of valid UTF-8 `text` between runs of Unicode white space. The views
// point into `text`.
std::vector<std::string_view> split_whitespace(std::string_view text);

}  // namespace qv::platform
