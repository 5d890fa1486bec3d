#pragma once
// Glob patterns over window labels: `*` (any run, also empty), `?` (one character),
// `[...]` (one character of a set: ranges `a-z`, negation by a leading `!` or `^`, a `]`
// right after the opening bracket or the negation mark is literal, a `-` first or last is
// literal). Everything else is literal; there is no escape character (`[*]` matches a star).
// Matching is case-sensitive, over the whole label, by UTF-8 code points (bytes that are not
// valid UTF-8 count one by one).
//
// Compiling validates the pattern once and keeps only its text: the matcher walks that text
// directly, so a pattern owns no token list and a short one (up to 15 bytes) stays in the
// string's inline buffer without touching the heap. The context build relies on that.

#include <string>
#include <string_view>

#include "base/result.h"

namespace qv::shell {

class GlobPattern {
 public:
  static Result<GlobPattern> compile(std::string_view pattern);

  bool matches(std::string_view label) const;
  std::string_view text() const { return text_; }

  friend bool operator==(const GlobPattern& a, const GlobPattern& b) { return a.text_ == b.text_; }

 private:
  GlobPattern(std::string_view text, bool literal) : text_(text), literal_(literal) {}

  std::string text_;
  bool literal_ = true;  // no wildcard or set: matching is a plain comparison
};

}  // namespace qv::shell
