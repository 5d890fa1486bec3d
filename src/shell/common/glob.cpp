/*
 * Validates glob patterns once at compile time and matches labels by walking the pattern text,
 * decoding UTF-8 units from both pattern and label. One routine reads a bracket set, both checking
 * it and testing membership, so compile and match interpret sets identically. A set is re-read
 * each time it is reached. Matching keeps a single resume point at the latest star.
 */
#include "shell/common/glob.h"

#include <cstddef>

#include "shell/common/utf8_cursor.h"

namespace qv::shell {
namespace {

using detail::next_utf8_unit;

struct SetScan {
  const char* error = nullptr;  // set when the set is malformed
  bool matched = false;         // whether `unit` is in the set
  std::size_t end = 0;          // index just past the closing bracket
};

// Reads the set that opens at `at` (a '['), and tells whether `unit` belongs to it.
SetScan scan_set(std::string_view pattern, std::size_t at, char32_t unit) {
  SetScan scan;
  std::size_t i = at + 1;
  bool negated = false;
  // A '!' or '^' negates only in the first position after the bracket.
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    negated = true;
    ++i;
  }
  bool in_set = false;
  for (bool first = true;; first = false) {
    if (i >= pattern.size()) {
      scan.error = "unclosed character set";
      return scan;
    }
    // A ']' in the first member position is a member, not the end: "[]a]" holds ']' and 'a', and
    // "[!]]" excludes ']'.
    if (pattern[i] == ']' && !first) break;
    const auto low = next_utf8_unit(pattern, i);
    i += low.length;
    char32_t high = low.value;
    // A '-' forms a range only between two members. Before the closing bracket it is literal, so
    // "[a-]" holds 'a' and '-'.
    if (i + 1 < pattern.size() && pattern[i] == '-' && pattern[i + 1] != ']') {
      const auto upper = next_utf8_unit(pattern, i + 1);
      i += 1 + upper.length;
      high = upper.value;
      if (high < low.value) {
        scan.error = "character range out of order";
        return scan;
      }
    }
    if (unit >= low.value && unit <= high) in_set = true;
  }
  // Unequal bools act as exclusive or: negation flips the membership result.
  scan.matched = in_set != negated;
  scan.end = i + 1;
  return scan;
}

}  // namespace

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  bool literal = true;
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    if (c == '*' || c == '?') {
      literal = false;
      ++i;
    } else if (c == '[') {
      literal = false;
      // Any unit will do here, because compile needs only the error and the end position.
      const SetScan scan = scan_set(pattern, i, 0);
      if (scan.error != nullptr) {
        return fail("invalid glob pattern \"" + std::string(pattern) + "\": " + scan.error);
      }
      i = scan.end;
    } else {
      ++i;
    }
  }
  return GlobPattern(pattern, literal);
}

bool GlobPattern::matches(std::string_view label) const {
  const std::string_view pattern = text_;
  // A pattern without '*', '?' or '[' is compared byte for byte.
  if (literal_) return pattern == label;

  // Greedy walk with one resume point: on a mismatch the last star takes one more unit.
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t p = 0;
  std::size_t l = 0;
  std::size_t star_p = kNone;
  std::size_t star_l = 0;
  while (l < label.size()) {
    if (p < pattern.size()) {
      const char c = pattern[p];
      if (c == '*') {
        // The star first matches nothing. star_p is the pattern position after it and star_l is
        // where its run ends.
        star_p = ++p;
        star_l = l;
        continue;
      }
      const auto unit = next_utf8_unit(label, l);
      if (c == '?') {
        ++p;
        l += unit.length;
        continue;
      }
      if (c == '[') {
        const SetScan scan = scan_set(pattern, p, unit.value);
        if (scan.matched) {
          p = scan.end;
          l += unit.length;
          continue;
        }
      } else {
        const auto expected = next_utf8_unit(pattern, p);
        // Compares the raw bytes of one unit from each side, so an invalid byte matches only the
        // same byte.
        if (pattern.substr(p, expected.length) == label.substr(l, unit.length)) {
          p += expected.length;
          l += unit.length;
          continue;
        }
      }
    }
    // A mismatch, including a set that misses, resumes just after the last star with its run one
    // unit longer. For "*c" against "bc": 'b' fails against 'c', star_l becomes 1, then 'c'
    // matches.
    if (star_p == kNone) return false;
    p = star_p;
    star_l += next_utf8_unit(label, star_l).length;
    l = star_l;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace qv::shell
