#pragma once
// What every backend's command bridge tells a page when the bridge itself refuses a call, and the
// largest message it takes. One set for all systems, so a page sees the same answers everywhere.

#include <cstddef>

namespace qv::shell::bridge {

// Largest message body a bridge accepts, in bytes.
inline constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 20;

// The one function that every page gets for its calls: __QV_INVOKE__(cmd, args) -> Promise.
inline constexpr const char* kPageFunctionName = "__QV_INVOKE__";

inline constexpr const char* kTooLargeText = "command message too large";
inline constexpr const char* kMalformedText = "malformed command message";
inline constexpr const char* kStaleText = "command sent from a document that is gone";
inline constexpr const char* kNoReplyText = "command got no reply";

}  // namespace qv::shell::bridge
