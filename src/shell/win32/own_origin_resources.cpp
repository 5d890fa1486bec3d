/*
 * Builds the engine's answer to one own-origin request. A found asset is copied into an in-memory
 * stream and served as 200 OK with its MIME type. No asset gets an empty stream and 404 Not Found
 * with a plain-text header. An empty ComRef comes back when the stream or the response cannot be
 * made.
 */
#include "shell/win32/own_origin_resources.h"

#include <shlwapi.h>

#include <climits>

#include "platform/win/wide_text.h"

namespace qv::shell::win32 {

ComRef<ICoreWebView2WebResourceResponse> own_origin_response(
    ICoreWebView2Environment& environment, const std::optional<BackendEvents::Asset>& asset) {
  // The stream keeps its own copy of the bytes: the asset buffer goes when this returns.
  const bool found = asset && asset->bytes.size() <= UINT_MAX;
  const BYTE* bytes = found ? asset->bytes.data() : nullptr;
  const UINT size = found ? static_cast<UINT>(asset->bytes.size()) : 0;
  ComRef<IStream> stream = ComRef<IStream>::adopt(SHCreateMemStream(bytes, size));
  if (!stream) return {};
  const std::wstring headers =
      platform::win::to_wide(found ? own_origin_response_headers(asset->mime_type)
                                   : std::string("Content-Type: text/plain"));
  ComRef<ICoreWebView2WebResourceResponse> response;
  const HRESULT made = environment.CreateWebResourceResponse(stream.get(), found ? 200 : 404,
                                                             found ? L"OK" : L"Not Found",
                                                             headers.c_str(), response.put());
  if (FAILED(made)) return {};
  return response;
}

}  // namespace qv::shell::win32
