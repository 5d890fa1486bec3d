#pragma once
// Decoding of the messages that pages send through the command bridge. The body is untrusted:
// anything but the exact shape below is refused with a text for the page, never a crash.
//
// Accepted body: a JSON object with
//   "cmd"  string, required: the command text ("plugin:window|show", ...);
//   "args" object, optional: the command's arguments ("{}" when absent);
//   "id"   non-negative integer or string, optional: the backend's promise id, ignored here
//          (the reply travels through the backend's callback, not by id).
// Refused: bodies over kMaxPageMessageBytes, malformed JSON or UTF-8, any other field, a field
// given twice, wrong types, and nesting deeper than kMaxPageMessageDepth (the arguments are
// written back out recursively, so depth must be bounded).

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv::shell::bridge {

inline constexpr std::size_t kMaxPageMessageBytes = 1024 * 1024;
inline constexpr int kMaxPageMessageDepth = 64;

struct DecodedCommand {
  std::string cmd;
  std::string args_json;  // a JSON object text, compact
};

Result<DecodedCommand> decode_page_message(std::string_view body);

// `text` as a JSON string literal; invalid UTF-8 is replaced, so any text can be sent back.
std::string to_json_string(std::string_view text);

}  // namespace qv::shell::bridge
