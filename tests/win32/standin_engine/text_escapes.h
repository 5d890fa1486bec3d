#pragma once
// What the stand-in's JSON and script readers share when they decode a string literal.

#include <cstdint>
#include <optional>
#include <string>

namespace qv::standin {

// `code` as UTF-8 (one to four bytes).
void append_utf8(std::string& out, std::uint32_t code);

// The control character a backslash and `letter` stand for in both JSON and script strings
// (b, f, n, r, t); nothing for any other letter.
std::optional<char> control_escape(char letter);

}  // namespace qv::standin
