#include "shell/common/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace qv::shell {
namespace {

struct GoodCase {
  std::string_view text;
  SemVer expected;
};

TEST(SemVer, ParsesValidVersionsAndPrintsThemBack) {
  const GoodCase cases[] = {
      {"0.1.28", {0, 1, 28, {}, {}}},
      {"0.0.0", {0, 0, 0, {}, {}}},
      {"10.20.30", {10, 20, 30, {}, {}}},
      {"1.0.0-alpha", {1, 0, 0, {"alpha"}, {}}},
      {"1.0.0-alpha.1", {1, 0, 0, {"alpha", "1"}, {}}},
      {"1.0.0-0.3.7", {1, 0, 0, {"0", "3", "7"}, {}}},
      {"1.0.0-x.7.z.92", {1, 0, 0, {"x", "7", "z", "92"}, {}}},
      {"1.0.0-x-y-z.--", {1, 0, 0, {"x-y-z", "--"}, {}}},
      {"1.0.0-0a", {1, 0, 0, {"0a"}, {}}},  // alphanumeric: a leading zero is fine
      {"1.0.0+20130313144700", {1, 0, 0, {}, {"20130313144700"}}},
      {"1.0.0+001", {1, 0, 0, {}, {"001"}}},  // build identifiers may have leading zeros
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}}},
      {"1.0.0+21AF26D3----117B344092BD", {1, 0, 0, {}, {"21AF26D3----117B344092BD"}}},
      {"18446744073709551615.0.0", {18446744073709551615u, 0, 0, {}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto version = parse_semver(c.text);
    ASSERT_TRUE(version) << version.error().message;
    EXPECT_EQ(*version, c.expected);
    EXPECT_EQ(version->to_string(), c.text);
  }
}

TEST(SemVer, RefusesWhatTheGrammarRefuses) {
  constexpr std::string_view kBad[] = {
      "",
      "1",
      "1.2",
      "1.2.3.4",
      "01.2.3",
      "1.02.3",
      "1.2.03",
      "1.2.3-01",
      "1.2.3-alpha.01",
      "1.2.3-",
      "1.2.3+",
      "1.2.3-alpha..1",
      "1.2.3-alpha.",
      "1.2.3+build..1",
      "1.2.3+a+b",
      "1.2.3-alpha_1",
      "1.2.3-\xC3\xA9",
      "v1.2.3",
      " 1.2.3",
      "1.2.3 ",
      "1..3",
      "1.2.-3",
      "1.2.+3",
      "-1.2.3",
      "18446744073709551616.0.0",
      "1.99999999999999999999.0",
  };
  for (const auto text : kBad) {
    SCOPED_TRACE(text);
    auto version = parse_semver(text);
    ASSERT_FALSE(version);
    EXPECT_NE(version.error().message.find("invalid semantic version"), std::string::npos);
  }
}

}  // namespace
}  // namespace qv::shell
