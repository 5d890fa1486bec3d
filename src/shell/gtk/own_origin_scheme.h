#pragma once
// Serves the shell's own origin (scheme "quorvantelios", host "localhost") to the web views of a
// context, straight from memory: no file, no HTTP server, no extra headers.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string_view>

#include "shell/backend.h"

namespace qv::shell::gtk {

inline constexpr std::string_view kOwnOriginScheme = "quorvantelios";
inline constexpr std::string_view kOwnOriginHost = "localhost";

using AssetSource = std::function<std::optional<BackendEvents::Asset>(std::string_view path)>;

// Registers the scheme on `context` and marks it secure and CORS-enabled. `source` is asked on the
// loop thread for each request's path ("/index.html"); it must outlive the context.
void register_own_origin_scheme(WebKitWebContext* context, const AssetSource* source);

// "index.html" → "quorvantelios://localhost/index.html"; an address with a scheme is kept.
std::string resolve_window_url(std::string_view url);

}  // namespace qv::shell::gtk
