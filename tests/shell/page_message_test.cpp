/*
 * Tests decode_page_message, which takes only a JSON object with a string "cmd", an optional
 * object "args" and an optional "id" that is a non-negative integer or a string. Any other input
 * is refused with a message that starts with "invalid command message: " and names the reason.
 * Further tests pin the nesting depth limit and the 1 MiB size cap. The last test checks
 * to_json_string, which turns refusal texts into JSON string literals.
 */
#include "shell/bridge/page_message.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace qv::shell::bridge {
namespace {

// reason is a substring expected somewhere in the message, not the whole text.
struct Refused {
  const char* name;
  std::string body;
  const char* reason;
};

// Puts depth nested arrays under "args"."a"; e.g. nested(2) is {"cmd":"x","args":{"a":[[1]]}}, so
// the deepest array sits at level depth+1.
std::string nested(int depth) {
  return R"({"cmd":"x","args":{"a":)" + std::string(static_cast<std::size_t>(depth), '[') + "1" +
         std::string(static_cast<std::size_t>(depth), ']') + "}}";
}

// A duplicate cmd is refused outright, so a second key can never stand in for the first.
TEST(PageMessage, RefusesEverythingButTheExactShape) {
  const Refused cases[] = {
      {"empty", "", "not valid JSON"},
      {"truncated", R"({"cmd":"x")", "not valid JSON"},
      {"trailing garbage", R"({"cmd":"x"} x)", "not valid JSON"},
      {"bad utf8 in string", "{\"cmd\":\"\xff\"}", "not valid JSON"},
      {"lone surrogate", R"({"cmd":"\ud800"})", "not valid JSON"},
      {"array", R"([{"cmd":"x"}])", "not a JSON object"},
      {"string", R"("cmd")", "not a JSON object"},
      {"null", "null", "not a JSON object"},
      {"missing cmd", R"({"args":{}})", "field \"cmd\" is missing"},
      {"cmd number", R"({"cmd":1})", "field \"cmd\" is not a string"},
      {"cmd null", R"({"cmd":null})", "field \"cmd\" is not a string"},
      {"args array", R"({"cmd":"x","args":[]})", "field \"args\" is not an object"},
      {"args null", R"({"cmd":"x","args":null})", "field \"args\" is not an object"},
      {"args string", R"({"cmd":"x","args":"{}"})", "field \"args\" is not an object"},
      {"unknown field", R"({"cmd":"x","window":"main"})", "unknown field"},
      {"origin claimed", R"({"cmd":"x","origin":"quorvantelios://localhost"})", "unknown field"},
      {"duplicate cmd", R"({"cmd":"plugin:app|name","cmd":"plugin:window|close"})",
       "a field is given twice"},
      {"id negative", R"({"cmd":"x","id":-1})", "field \"id\" is neither"},
      {"id float", R"({"cmd":"x","id":1.5})", "field \"id\" is neither"},
      {"too deep", nested(200), "nested too deeply"},
      {"number overflow", R"({"cmd":"x","args":{"n":1e99999}})", "not valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = decode_page_message(c.body);
    ASSERT_FALSE(decoded.ok());
    // rfind(prefix, 0) == 0 is a starts-with test for the common prefix.
    EXPECT_EQ(decoded.error().message.rfind("invalid command message: ", 0), 0u);
    EXPECT_NE(decoded.error().message.find(c.reason), std::string::npos) << decoded.error().message;
  }
}

TEST(PageMessage, AcceptsCommandWithOptionalArgsAndId) {
  auto plain = decode_page_message(R"({"cmd":"plugin:window|show"})");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->cmd, "plugin:window|show");
  // With args absent, args_json is "{}", so handlers always get an object.
  EXPECT_EQ(plain->args_json, "{}");

  // Field order and whitespace are free. args_json is parsed again here, so its exact text form
  // does not matter.
  auto full = decode_page_message(
      R"( {"id": 12, "args": {"width": 900.5, "height": 600, "label": "main"}, "cmd": "plugin:window|set_size"} )");
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->cmd, "plugin:window|set_size");
  auto args = nlohmann::json::parse(full->args_json);
  EXPECT_EQ(args["width"], 900.5);
  EXPECT_EQ(args["label"], "main");

  EXPECT_TRUE(decode_page_message(R"({"cmd":"x","id":"p-1"})").ok());
  // The command text is kept byte for byte, NUL and all: the authority looks it up exactly.
  auto with_nul = decode_page_message(R"({"cmd":"plugin:window|show\u0000"})");
  ASSERT_TRUE(with_nul.ok());
  EXPECT_EQ(with_nul->cmd, std::string("plugin:window|show\0", 19));
}

// With D = kMaxPageMessageDepth, nested(D-2) puts the deepest array at level D-1 and is accepted;
// nested(D-1) reaches level D and is refused. So at most D levels, 0 through D-1, are allowed.
TEST(PageMessage, DepthLimitIsExact) {
  // The top-level object is level 0 and "args" level 1.
  EXPECT_TRUE(decode_page_message(nested(kMaxPageMessageDepth - 2)).ok());
  EXPECT_FALSE(decode_page_message(nested(kMaxPageMessageDepth - 1)).ok());
  // Far deeper than any stack would take if it were written back out recursively.
  EXPECT_FALSE(decode_page_message(nested(400000)).ok());
}

// The padding makes at_cap exactly kMaxPageMessageBytes long. One byte more is refused with the
// exact size message.
TEST(PageMessage, SizeCapIsOneMebibyte) {
  const std::string head = R"({"cmd":"x","args":{"pad":")";
  const std::string tail = R"("}})";
  std::string at_cap =
      head + std::string(kMaxPageMessageBytes - head.size() - tail.size(), 'a') + tail;
  ASSERT_EQ(at_cap.size(), kMaxPageMessageBytes);
  EXPECT_TRUE(decode_page_message(at_cap).ok());
  std::string over =
      head + std::string(kMaxPageMessageBytes - head.size() - tail.size() + 1, 'a') + tail;
  auto refused = decode_page_message(over);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "invalid command message: larger than 1 MiB");
}

TEST(PageMessage, RefusalTextsTravelAsJsonStrings) {
  EXPECT_EQ(to_json_string("Command plugin:window|close not allowed by ACL"),
            "\"Command plugin:window|close not allowed by ACL\"");
  // Quotes, backslashes and newlines are escaped as JSON requires.
  EXPECT_EQ(to_json_string("a\"b\\c\n"), R"("a\"b\\c\n")");
  // Invalid UTF-8 (e.g. echoed from a command text) must not make the reply unsendable.
  auto quoted = to_json_string("bad \xff byte");
  EXPECT_TRUE(nlohmann::json::parse(quoted).is_string());
}

}  // namespace
}  // namespace qv::shell::bridge
