// Pure functions of the platform layer: UTF-8 repair, white-space splitting, environment merge,
// the Windows path rules, error texts and the clock's overflow check.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/io_error.h"
#include "platform/socket_address.h"
#include "platform/utf8_text.h"
#include "platform/windows_path_rules.h"

namespace qv::platform {
namespace {

// UTF-8 bytes of U+FFFD, the replacement character that every repairing function here inserts for
// input it cannot keep.
const std::string kFffd = "\xEF\xBF\xBD";

// Well-formed sequences pass through; each maximal ill-formed subsequence becomes one replacement.
// So "\xE2\x80" followed by "x" is a valid prefix cut short and gives one U+FFFD. "\xC0\xAF",
// overlong encodings, encoded surrogates and values above U+10FFFF give one U+FFFD per byte,
// because their first byte can start no valid sequence here.
TEST(LossyUtf8, ReplacesEachMaximalIllFormedSubsequence) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"plain ascii", "plain ascii"},
      {"\xE2\x80\x94 dash", "\xE2\x80\x94 dash"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + kFffd + "b"},
      {"\xC3", kFffd},  // truncated at the end
      {"\xE2\x80"
       "x",
       kFffd + "x"},                            // truncated three-byte form: one replacement
      {"\xF0\x9F\x98", kFffd},                  // truncated four-byte form
      {"\xC0\xAF", kFffd + kFffd},              // overlong: each byte on its own
      {"\xE0\x80\x80", kFffd + kFffd + kFffd},  // overlong three-byte form
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},  // encoded surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
      {"\x80\x80", kFffd + kFffd},                          // lone continuation bytes
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    // Prints the failing input beside the mismatch, since one test body covers every case.
    SCOPED_TRACE(c.in);
    EXPECT_EQ(lossy_utf8(c.in), c.out);
  }
}

// Runs of white space count as one separator, and leading or trailing runs give no empty fields,
// so blank input gives no fields. Non-ASCII spaces such as U+00A0, U+3000 and U+2028 split. U+200B
// and the replacement character do not, so they stay inside their field.
TEST(SplitWhitespace, SplitsAtRunsOfUnicodeWhiteSpace) {
  struct Case {
    std::string in;
    std::vector<std::string> fields;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {" \t\r\n", {}},
      {"  TCP    0.0.0.0:3000  ", {"TCP", "0.0.0.0:3000"}},
      {"a\vb\fc\rd", {"a", "b", "c", "d"}},
      {"a\xC2\xA0"
       "b",
       {"a", "b"}},  // no-break space
      {"a\xE3\x80\x80"
       "b\xE2\x80\xA8"
       "c",
       {"a", "b", "c"}},  // ideographic space, line separator
      {"a\xE2\x80\x8B"
       "b",
       {"a\xE2\x80\x8B"
        "b"}},  // zero-width space is not white space
      {"x" + kFffd + " y", {"x" + kFffd, "y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const auto got = split_whitespace(c.in);
    // The result is copied into std::string so it compares with the expected vector whatever
    // element type split_whitespace returns.
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.fields);
  }
}

// With case-sensitive names only "PORT=8080" gives way to the added PORT, and "port=1" stays;
// ignoring case removes both. Kept inherited entries keep their order, and added variables follow
// in their own order.
TEST(MergeEnvironment, AddedVariablesReplaceSameNamedOnesByThePlatformsRule) {
  const std::vector<std::string> inherited = {"PATH=/bin", "PORT=8080", "port=1", "=C:=C:\\x",
                                              "EMPTY="};
  const std::vector<EnvVar> added = {{"PORT", "3000"}, {"HOSTNAME", "127.0.0.1"}};
  EXPECT_EQ(merge_environment(inherited, added, EnvNameCase::Sensitive),
            (std::vector<std::string>{"PATH=/bin", "port=1", "=C:=C:\\x", "EMPTY=", "PORT=3000",
                                      "HOSTNAME=127.0.0.1"}));
  EXPECT_EQ(merge_environment(inherited, added, EnvNameCase::Insensitive),
            (std::vector<std::string>{"PATH=/bin", "=C:=C:\\x", "EMPTY=", "PORT=3000",
                                      "HOSTNAME=127.0.0.1"}));
  // The name search starts after the leading '=', so "=C:=C:\x" is named "=C:" rather than the
  // empty name.
  EXPECT_EQ(env_entry_name("=C:=C:\\x"), "=C:");
}

// A backslash is added unless base is empty, already ends in '\' or '/', or is a drive letter plus
// colon. "C:" + "resources" gives "C:resources", a path relative to drive C. "1:" is not a letter,
// so it gets "1:\x".
TEST(WindowsPathRules, JoinAddsOneBackslashUnlessAlreadySeparatedOrBareDrive) {
  struct Case {
    std::u16string base, name, out;
  };
  const std::vector<Case> cases = {
      {u"C:\\app", u"server", u"C:\\app\\server"},
      {u"C:\\app\\", u"server", u"C:\\app\\server"},
      {u"C:/app/", u"server", u"C:/app/server"},
      {u"", u"server", u"server"},
      {u"C:", u"resources", u"C:resources"},
      {u"z:", u"x", u"z:x"},
      {u"1:", u"x", u"1:\\x"},  // not a drive letter
      {u"C:\\", u"resources", u"C:\\resources"},
      {u"\\\\?\\C:\\app", u"server", u"\\\\?\\C:\\app\\server"},
      {u".", u"resources", u".\\resources"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(winpath::display_text(c.base));
    EXPECT_EQ(winpath::join(c.base, c.name), c.out);
  }
}

// Rule 1 turns "\\?\UNC\" into "\\". Rule 2 drops any other "\\?\". Rule 3 returns input without
// the prefix unchanged. "UNC" matches only in upper case, so "unc" falls to rule 2, and forward
// slashes never match the prefix.
TEST(WindowsPathRules, StripVerbatimPrefixTriesItsThreeRulesInOrder) {
  struct Case {
    std::u16string in, out;
  };
  // A high surrogate with nothing after it, so it is unpaired. Paths are repaired only when the
  // prefix was stripped; otherwise they come back unit for unit.
  const std::u16string lone = std::u16string(1, static_cast<char16_t>(0xD800));
  const std::vector<Case> cases = {
      {u"\\\\?\\UNC\\server\\share\\a", u"\\\\server\\share\\a"},
      {u"\\\\?\\C:\\app\\server\\server.js", u"C:\\app\\server\\server.js"},
      {u"\\\\?\\UNC\\", u"\\\\"},
      {u"\\\\?\\", u""},
      {u"\\\\?\\unc\\server\\share", u"unc\\server\\share"},  // lower case: rule 2
      {u"\\\\?\\Volume{1234}\\x", u"Volume{1234}\\x"},
      {u"\\\\?\\GLOBALROOT\\Device", u"GLOBALROOT\\Device"},
      {u"//?/C:/app", u"//?/C:/app"},  // forward slashes are not the prefix
      {u"C:\\plain", u"C:\\plain"},
      {u"\\\\server\\share", u"\\\\server\\share"},
      {u"\\\\?\\C:\\a" + lone + u"b", u"C:\\a\uFFFDb"},
      {u"C:\\a" + lone + u"b", u"C:\\a" + lone + u"b"},  // no prefix: unit for unit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(winpath::display_text(c.in));
    EXPECT_EQ(winpath::strip_verbatim_prefix(c.in), c.out);
  }
}

TEST(WindowsPathRules, DisplayTextReplacesUnpairedSurrogates) {
  // Together hi and lo form one surrogate pair, which display_text writes as a single four-byte
  // UTF-8 sequence.
  const char16_t hi = 0xD83D, lo = 0xDE00;
  struct Case {
    std::u16string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {u"C:\\Users\\ana", "C:\\Users\\ana"},
      {u"C:\\caf\u00e9 \u2014", "C:\\caf\xC3\xA9 \xE2\x80\x94"},
      {std::u16string{hi, lo}, "\xF0\x9F\x98\x80"},
      {std::u16string{u'a', hi}, "a" + kFffd},
      {std::u16string{lo, u'a'}, kFffd + "a"},
      {std::u16string{hi, hi, lo}, kFffd + "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(winpath::display_text(c.in), c.out);
  }
}

// An OS error gives the system's message followed by " (os error N)". Error 2 gives "No such file
// or directory" and error 13 gives "Permission denied". An own error gives its text alone, with no
// number.
TEST(IoErrorText, SystemMessageWithNumberOrOwnTextAlone) {
  EXPECT_EQ(io_error_text(IoError::from_os(2)), "No such file or directory (os error 2)");
  EXPECT_EQ(io_error_text(IoError::from_os(13)), "Permission denied (os error 13)");
  EXPECT_EQ(io_error_text(IoError::own("program not found")), "program not found");
}

// add_duration is a checked addition. Adding nanoseconds::max to a current instant must throw
// std::overflow_error with this exact text. FAIL is reached only if nothing was thrown.
TEST(Clock, AddDurationReportsOverflow) {
  const Instant now = monotonic_now();
  EXPECT_EQ(add_duration(now, std::chrono::seconds(30)), now + std::chrono::seconds(30));
  EXPECT_EQ(add_duration(now, std::chrono::nanoseconds(0)), now);
  try {
    (void)add_duration(now, std::chrono::nanoseconds::max());
    FAIL() << "no overflow reported";
  } catch (const std::overflow_error& e) {
    EXPECT_STREQ(e.what(), "overflow when adding duration to instant");
  }
}

}  // namespace
}  // namespace qv::platform

namespace qv::platform {
namespace {

// Bracketed hosts lose their brackets and set ipv6. Ports 0 to 65535 are accepted. A missing or
// empty port, 65536, a sign or any trailing character gives nullopt.
TEST(SocketAddressText, SplitsHostAndPortAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<SocketAddressText> expected;
  };
  const Case cases[] = {
      {"127.0.0.1:3000", SocketAddressText{"127.0.0.1", 3000, false}},
      {"[::1]:65535", SocketAddressText{"::1", 65535, true}},
      {"127.0.0.1:0", SocketAddressText{"127.0.0.1", 0, false}},
      {"127.0.0.1", std::nullopt},
      {"127.0.0.1:", std::nullopt},
      {"127.0.0.1:65536", std::nullopt},
      {"127.0.0.1:+80", std::nullopt},
      {"127.0.0.1:3000 ", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = split_socket_address(c.text);
    // ASSERT ends the test when presence differs, so the dereferences of expected below run only
    // when both hold a value.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    EXPECT_EQ(got->host, c.expected->host);
    EXPECT_EQ(got->port, c.expected->port);
    EXPECT_EQ(got->ipv6, c.expected->ipv6);
  }
}

}  // namespace
}  // namespace qv::platform
