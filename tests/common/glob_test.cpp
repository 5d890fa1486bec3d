/*
 * Tests GlobPattern, which compiles a pattern once and matches it against whole labels. Literals
 * compare case-sensitively and '*' spans any run. '?' takes one UTF-8 code point or one stray
 * byte. Bracket sets take characters, ranges and negation by '!' or '^'. A failed compile carries
 * a message quoting the pattern.
 */
#include "shell/common/glob.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qv::shell {
namespace {

struct MatchCase {
  std::string_view pattern;
  std::string_view label;
  bool matches;
};

// A ']' first in a set, after any negation, is a member, and '-' at either edge is literal; the
// "a*a*a*a*b" row has no b to find, so every way of splitting the a's among the stars must fail.
constexpr MatchCase kMatchCases[] = {
    {"main", "main", true},
    {"main", "Main", false},
    {"main", "main2", false},
    {"main", "mai", false},
    {"main", "", false},
    {"main", "xmain", false},
    {"", "", true},
    {"", "main", false},
    {"*", "", true},
    {"*", "anything at all", true},
    {"ma*", "main", true},
    {"ma*", "ma", true},
    {"ma*", "m", false},
    {"*in", "main", true},
    {"*in", "mainx", false},
    {"m*n", "mn", true},
    {"m*n", "main", true},
    {"m*n", "mainnnx", false},
    {"*a*b*c*", "xaxbxcx", true},
    {"*a*b*c*", "xaxcxbx", false},
    {"a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    {"**", "x", true},
    {"m?in", "main", true},
    {"m?in", "min", false},
    {"????", "main", true},
    {"???", "main", false},
    {"?", "\xE2\x80\x94", true},  // one code point, three bytes
    {"??", "\xE2\x80\x94", false},
    {"a?", "a\xFF", true},  // a stray byte counts as one unit
    {"win[0-9]", "win7", true},
    {"win[0-9]", "winx", false},
    {"win[0-9]", "win10", false},
    {"win[!0-9]", "winx", true},
    {"win[!0-9]", "win7", false},
    {"win[^0-9]", "winx", true},
    {"[abc]", "b", true},
    {"[abc]", "B", false},
    {"[a-cx-z]", "y", true},
    {"[a-cx-z]", "m", false},
    {"[]]", "]", true},
    {"[!]]", "]", false},
    {"[!]]", "a", true},
    {"[-a]", "-", true},
    {"[a-]", "-", true},
    {"[*?]", "*", true},
    {"[*?]", "x", false},
    {"[\xE2\x80\x93-\xE2\x80\x94]", "\xE2\x80\x94", true},  // en dash to em dash
    {"[\xC3\x80-\xC3\xBF]", "\xC3", false},  // a stray lead byte is no character of a set
};

TEST(GlobPattern, MatchesWholeLabelsCaseSensitively) {
  for (const auto& c : kMatchCases) {
    SCOPED_TRACE(testing::Message()
                 << "pattern \"" << c.pattern << "\" label \"" << c.label << "\"");
    auto pattern = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(pattern) << pattern.error().message;
    EXPECT_EQ(pattern->matches(c.label), c.matches);
    EXPECT_EQ(pattern->text(), c.pattern);
  }
}

// Unclosed sets, "[]" and "[!]" (whose ']' is a member and leaves the set open), the reversed
// range "[z-a]" and an unfinished range all fail, each message containing the whole pattern.
TEST(GlobPattern, RefusesMalformedSets) {
  constexpr std::string_view kMalformed[] = {"[",  "main[", "[abc",  "[!",
                                             "[]", "[!]",   "[z-a]", "a[b-"};
  for (const auto text : kMalformed) {
    SCOPED_TRACE(text);
    auto pattern = GlobPattern::compile(text);
    ASSERT_FALSE(pattern);
    EXPECT_NE(pattern.error().message.find(text), std::string::npos);
  }
}

TEST(GlobPattern, ShortPatternKeepsItsTextInline) {
  auto pattern = GlobPattern::compile("main");
  ASSERT_TRUE(pattern);
  // The text lives inside the object itself when the string uses its small buffer.
  const auto* object = reinterpret_cast<const char*>(&pattern.value());
  const char* text = pattern->text().data();
  // Passes only where the standard library's small-string buffer holds four characters, since the
  // pointer must fall inside the object's own bytes.
  EXPECT_GE(text, object);
  EXPECT_LT(text, object + sizeof(GlobPattern));
}

}  // namespace
}  // namespace qv::shell
