#pragma once
// The command bridge's wire format between the web-process extension and the UI process. Both
// sides compile this header; change them together.

#include <cstddef>

#include "shell/bridge/bridge_texts.h"

namespace qv::shell::gtk::bridge {

// Page → UI: one command. Parameters: the page's message body (JSON text), the address of the
// frame that sent it, whether that frame is the main frame. The extension fills the last two
// from its own view of the frame, never from the page.
inline constexpr const char* kInvokeMessageName = "qv-bridge-invoke";
inline constexpr const char* kInvokeParamsType = "(ssb)";

// UI → page: the reply to one command. Parameters: resolved or rejected, JSON text of the value
// (for a rejection: a JSON string with the refusal text).
inline constexpr const char* kReplyMessageName = "qv-bridge-reply";
inline constexpr const char* kReplyParamsType = "(bs)";

// The limit, the page function's name and the refusal texts are the same on every system.
using shell::bridge::kMalformedText;
using shell::bridge::kMaxMessageBytes;
using shell::bridge::kNoReplyText;
using shell::bridge::kPageFunctionName;
using shell::bridge::kStaleText;
using shell::bridge::kTooLargeText;

}  // namespace qv::shell::gtk::bridge
