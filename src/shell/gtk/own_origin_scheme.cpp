/*
 * Serves in-memory assets to WebKit under the own origin and turns window addresses into full
 * URLs. register_own_origin_scheme hooks handle_request into the context with the AssetSource as
 * its data. Each request is checked for the own host, its decoded path goes to the source, and the
 * bytes found become a 200 response; anything else gets a 404.
 */
#include "shell/gtk/own_origin_scheme.h"

#include <string>
#include <vector>

#include "shell/gtk/gobject_ref.h"

namespace qv::shell::gtk {

namespace {

// An empty, zero-length 404 body, used for a foreign host, an explicit port, or an asset the
// source lacks.
void finish_not_found(WebKitURISchemeRequest* request) {
  GInputStream* empty = g_memory_input_stream_new();
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(empty, 0);
  webkit_uri_scheme_response_set_status(response, 404, "Not Found");
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(empty);
}

// The request's path, percent-decoded; the raw path when it does not decode to text.
std::string request_path(WebKitURISchemeRequest* request) {
  const char* raw = webkit_uri_scheme_request_get_path(request);
  if (!raw || !*raw) return "/";
  GText decoded(g_uri_unescape_string(raw, nullptr));
  // For example, "/a%20b.html" becomes "/a b.html", while "/%FF" decodes to a byte that is not
  // UTF-8 and stays "/%FF"; a missing or empty path is asked for as "/".
  if (!decoded || !g_utf8_validate(decoded.get(), -1, nullptr)) return raw;
  return decoded.get();
}

void handle_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* source = static_cast<const AssetSource*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  GUri* parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
  const char* host = parsed ? g_uri_get_host(parsed) : nullptr;
  const bool own_host =
      host && std::string_view(host) == kOwnOriginHost && g_uri_get_port(parsed) == -1;
  if (parsed) g_uri_unref(parsed);
  if (!own_host) {
    finish_not_found(request);
    return;
  }
  std::optional<BackendEvents::Asset> asset = (*source)(request_path(request));
  if (!asset) {
    finish_not_found(request);
    return;
  }
  // The stream owns the bytes from here on.
  auto* bytes = new std::vector<std::uint8_t>(std::move(asset->bytes));
  const auto size = static_cast<gint64>(bytes->size());
  GBytes* body = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(),
      [](gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  g_bytes_unref(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  if (!asset->mime_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

void register_own_origin_scheme(WebKitWebContext* context, const AssetSource* source) {
  const std::string scheme(kOwnOriginScheme);
  // The destroy notify is null, so the context never frees source; that is why source must outlive
  // the context.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), handle_request,
                                         const_cast<AssetSource*>(source), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

std::string resolve_window_url(std::string_view url) {
  // An address with a scheme ("http:", "quorvantelios:") is taken as it is; anything else is a
  // path of the own origin.
  const auto colon = url.find(':');
  const auto slash = url.find('/');
  if (colon != std::string_view::npos && colon > 0 &&
      (slash == std::string_view::npos || colon < slash)) {
    return std::string(url);
  }
  while (!url.empty() && url.front() == '/') url.remove_prefix(1);
  return std::string(kOwnOriginScheme) + "://" + std::string(kOwnOriginHost) + "/" +
         std::string(url);
}

}  // namespace qv::shell::gtk
