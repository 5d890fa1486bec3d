#pragma once
// The command bridge's wire format between the web-process extension and the UI process. Both
// sides compile this header; change them together.

#include <cstddef>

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

// Largest message body either side accepts, in bytes.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 20;

// The one function that every frame's main world gets.
inline constexpr const char* kPageFunctionName = "__QV_INVOKE__";

// Texts the page's promise is rejected with when the bridge itself refuses.
inline constexpr const char* kTooLargeText = "command message too large";
inline constexpr const char* kMalformedText = "malformed command message";
inline constexpr const char* kStaleText = "command sent from a document that is gone";
inline constexpr const char* kNoReplyText = "command got no reply";

}  // namespace qv::shell::gtk::bridge
