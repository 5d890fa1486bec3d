/*
 * Turns arbitrary bytes into well-formed UTF-8 and splits valid UTF-8 at Unicode white space.
 * lossy_utf8 checks each sequence against lead_rule and copies it or emits U+FFFD.
 * split_whitespace decodes one character at a time with decode_at, which assumes valid input, and
 * cuts fields at the characters is_unicode_white_space accepts.
 */
#include "platform/utf8_text.h"

#include <cstdint>

namespace qv::platform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct LeadRule {
  int length;  // 0: never a lead byte
  unsigned char second_min;
  unsigned char second_max;
};

// The ranges of the byte after a lead byte are narrower for some leads: they exclude overlong
// forms (E0, F0), surrogates (ED) and code points above U+10FFFF (F4).
constexpr LeadRule lead_rule(unsigned char b) {
  // C0, C1 and F5 through FF fall to the final return, so they are never leads.
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

bool is_continuation(unsigned char b) {
  return b >= 0x80 && b <= 0xBF;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const LeadRule rule = lead_rule(b);
    // A stray continuation byte or an invalid lead yields one U+FFFD and advances by a single
    // byte.
    if (rule.length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool complete = false;
    if (j < n) {
      const auto second = static_cast<unsigned char>(bytes[j]);
      // When the second byte is out of range, j stays at i + 1, so only the lead is replaced and
      // that byte is examined again as a new start.
      if (second >= rule.second_min && second <= rule.second_max) {
        ++j;
        while (j < n && j < i + static_cast<std::size_t>(rule.length) &&
               is_continuation(static_cast<unsigned char>(bytes[j]))) {
          ++j;
        }
        // Example: for E2 82 41, the length is 3 and 82 is in range, so j becomes 2. 41 is not a
        // continuation byte, so the sequence is incomplete. One U+FFFD covers E2 82, and decoding
        // resumes at 41.
        complete = (j == i + static_cast<std::size_t>(rule.length));
      }
    }
    if (complete) {
      out.append(bytes.substr(i, j - i));
    } else {
      out += kReplacement;
    }
    i = j;
  }
  return out;
}

bool is_unicode_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // Covers the spaces U+2000 through U+200A.
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {

// Decodes one character of valid UTF-8 at `i`; sets `length` to its byte count.
char32_t decode_at(std::string_view text, std::size_t i, std::size_t& length) {
  const auto b = static_cast<unsigned char>(text[i]);
  const auto cont = [&](std::size_t k) -> char32_t {
    // Missing bytes past the end read as 0, so a truncated final character never reads out of
    // bounds.
    return i + k < text.size()
               ? static_cast<char32_t>(static_cast<unsigned char>(text[i + k]) & 0x3F)
               : 0;
  };
  if (b < 0x80) {
    length = 1;
    return b;
  }
  if (b < 0xE0) {
    length = 2;
    return (static_cast<char32_t>(b & 0x1F) << 6) | cont(1);
  }
  if (b < 0xF0) {
    length = 3;
    return (static_cast<char32_t>(b & 0x0F) << 12) | (cont(1) << 6) | cont(2);
  }
  length = 4;
  return (static_cast<char32_t>(b & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
}

}  // namespace

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = std::string_view::npos;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t length = 1;
    const char32_t c = decode_at(text, i, length);
    // The length is clamped for a character cut off at the end. For example, a trailing E2 82
    // gives length 3, which is clamped to 2.
    if (i + length > text.size()) length = text.size() - i;
    if (is_unicode_white_space(c)) {
      if (start != std::string_view::npos) {
        fields.push_back(text.substr(start, i - start));
        start = std::string_view::npos;
      }
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += length;
  }
  // Adds the last field when the text does not end in white space.
  if (start != std::string_view::npos) fields.push_back(text.substr(start));
  return fields;
}

}  // namespace qv::platform
