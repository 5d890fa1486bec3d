#pragma once
// Answers of the own origin for the engine: an asset as a response over an in-memory stream, or
// "404 Not Found" for an address of the own origin that holds nothing.

#include <optional>

#include "shell/backend.h"
#include "shell/win32/com_ref.h"
#include "shell/win32/own_origin_request.h"
#include "shell/win32/webview2_abi.h"

namespace qv::shell::win32 {

// The response for `asset` (none: not found); empty when the engine could not make one.
ComRef<ICoreWebView2WebResourceResponse> own_origin_response(
    ICoreWebView2Environment& environment, const std::optional<BackendEvents::Asset>& asset);

}  // namespace qv::shell::win32
