#pragma once
// Which requests the own origin answers on Windows, apart from the engine's COM objects. The
// own origin is http://<host>.localhost/ (https too, for a page that uses https); the engine
// hands us every request to it through a resource filter.

#include <optional>
#include <string>
#include <string_view>

namespace qv::shell::win32 {

inline constexpr std::string_view kOwnOriginHost = "quorvantelios.localhost";

// The filter the engine matches requests against, one per scheme.
inline constexpr std::string_view kOwnOriginFilters[] = {"http://quorvantelios.localhost/*",
                                                         "https://quorvantelios.localhost/*"};

// The asset path a request asks for: percent-decoded (kept as written when it does not decode to
// UTF-8 text), without query or fragment. None when the address is not the own origin's exactly:
// another scheme or host, a port, or user information.
std::optional<std::string> own_origin_request_path(std::string_view uri);

// The header block of a served asset ("Content-Type: text/html").
std::string own_origin_response_headers(std::string_view mime_type);

}  // namespace qv::shell::win32
