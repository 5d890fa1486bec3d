#include "shell/win32/own_origin_request.h"

#include "shell/common/url.h"
#include "shell/common/utf8_cursor.h"

namespace qv::shell::win32 {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_utf8_text(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const detail::Utf8Unit unit = detail::next_utf8_unit(text, at);
    if (unit.value >= detail::kStrayByteBase) return false;
    at += unit.length;
  }
  return true;
}

// The URL parser has checked every escape already; a decoded NUL or invalid UTF-8 keeps the path
// as written, so the asset lookup never sees bytes the address did not show as text.
std::string percent_decoded(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && hex_value(path[i + 1]) >= 0 &&
        hex_value(path[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2]));
      i += 2;
    } else {
      out += path[i];
    }
  }
  if (out.find('\0') != std::string::npos || !is_utf8_text(out)) return path;
  return out;
}

}  // namespace

std::optional<std::string> own_origin_request_path(std::string_view uri) {
  auto url = parse_url(uri);
  if (!url) return std::nullopt;
  if (url->scheme != "http" && url->scheme != "https") return std::nullopt;
  if (url->host != kOwnOriginHost || url->port || !url->userinfo.empty()) return std::nullopt;
  return percent_decoded(url->path.empty() ? std::string("/") : url->path);
}

std::string own_origin_response_headers(std::string_view mime_type) {
  std::string out = "Content-Type: ";
  out += mime_type.empty() ? std::string_view("application/octet-stream") : mime_type;
  return out;
}

}  // namespace qv::shell::win32
