#include "http_fetch.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/win/windows_api.h"

namespace qv::standin {
namespace {

struct LocalUrl {
  std::string host;
  // The port stays 80 when the authority has no colon.
  unsigned port = 80;
  std::string path;
};

// Only ASCII letters change; other bytes pass through untouched.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool is_loopback_name(std::string_view host) {
  constexpr std::string_view kSuffix = ".localhost";
  // A trailing dot is dropped, so "localhost." counts; ".localhost" alone is refused because the
  // name must be longer than the suffix, while "a.localhost" passes.
  if (host.ends_with('.')) host.remove_suffix(1);
  return host == "localhost" || (host.size() > kSuffix.size() && host.ends_with(kSuffix));
}

std::optional<LocalUrl> split_local_url(const std::string& url) {
  constexpr std::string_view kScheme = "http://";
  if (url.rfind(kScheme, 0) != 0) return std::nullopt;
  const std::size_t host_start = kScheme.size();
  // The authority ends at the first '/', '?' or '#', or at the end of the URL when there is none.
  const std::size_t path_start = url.find_first_of("/?#", host_start);
  const std::string authority = url.substr(host_start, path_start - host_start);
  LocalUrl out;
  out.path = path_start == std::string::npos ? "/" : url.substr(path_start);
  if (out.path.front() != '/') out.path.insert(0, "/");
  // The fragment is never sent to the server.
  if (const std::size_t hash = out.path.find('#'); hash != std::string::npos) {
    out.path.resize(hash);
  }
  const std::size_t colon = authority.rfind(':');
  out.host = authority.substr(0, colon);
  if (colon != std::string::npos) {
    const std::string port = authority.substr(colon + 1);
    // At most five digits keeps atoi within range; 99999 passes here and is refused below.
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    out.port = static_cast<unsigned>(std::atoi(port.c_str()));
  }
  // Chromium answers "localhost" and every name under it with the loopback address itself.
  out.host = lower(std::move(out.host));
  if (out.host != "127.0.0.1" && !is_loopback_name(out.host)) return std::nullopt;
  if (out.port == 0 || out.port > 65535) return std::nullopt;
  return out;
}

// The name must be given lower-case; it is matched in a lowered copy, while the value is cut from
// the original head to keep its case. Requiring a CRLF before the name means the status line never
// matches. Only the first occurrence is found, only spaces are skipped, and a missing header gives
// empty text.
std::string header_value(const std::string& head, const std::string& name) {
  const std::string lowered = lower(head);
  const std::string key = "\r\n" + name + ":";
  const std::size_t at = lowered.find(key);
  if (at == std::string::npos) return {};
  std::size_t from = at + key.size();
  while (from < head.size() && head[from] == ' ') ++from;
  const std::size_t to = head.find("\r\n", from);
  return head.substr(from, to - from);
}

// Each chunk is a hex size line, then that many bytes and a CRLF: "5\r\nhello\r\n0\r\n\r\n" reads
// size 5, appends "hello", skips to offset 10, reads size 0 and returns "hello". strtoul stops at
// ";", so chunk extensions are ignored, and trailers after the last chunk are never read.
std::optional<std::string> dechunk(const std::string& body) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t line_end = body.find("\r\n", at);
    if (line_end == std::string::npos) return std::nullopt;
    const unsigned long size = std::strtoul(body.substr(at, line_end - at).c_str(), nullptr, 16);
    at = line_end + 2;
    if (size == 0) return out;
    if (at + size > body.size()) return std::nullopt;
    out.append(body, at, size);
    // The two bytes after each chunk are skipped as its CRLF without being checked.
    at += size + 2;
  }
}

// Owns one socket and closes it on destruction; copying is deleted so it is never closed twice.
class Connection {
 public:
  Connection() : socket_(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
  }
  SOCKET get() const { return socket_; }

 private:
  SOCKET socket_;
};

// One request on a fresh connection; the server closes it after the answer.
FetchResult get_once(const LocalUrl& url) {
  FetchResult result;
  const Connection connection;
  const SOCKET s = connection.get();
  if (s == INVALID_SOCKET) {
    result.error = "socket failed";
    return result;
  }
  // Without a receive timeout, a server that never closes would block the read loop forever; after
  // 15 seconds recv fails and whatever arrived is judged as it is.
  DWORD timeout_ms = 15000;
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms),
               sizeof timeout_ms);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = ::htons(static_cast<u_short>(url.port));
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    result.error = "connection refused (WSA error " + std::to_string(::WSAGetLastError()) + ")";
    return result;
  }
  result.connected = true;
  // Connection: close is what lets the reader treat the server's close as the end of the answer.
  const std::string request = "GET " + url.path + " HTTP/1.1\r\nHost: " + url.host + ":" +
                              std::to_string(url.port) +
                              "\r\nAccept: text/html,*/*\r\nUser-Agent: QvStandinEngine\r\n"
                              "Connection: close\r\n\r\n";
  ::send(s, request.data(), static_cast<int>(request.size()), 0);
  std::string answer;
  char buffer[16384];
  for (;;) {
    const int got = ::recv(s, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  const std::size_t head_end = answer.find("\r\n\r\n");
  if (answer.rfind("HTTP/1.", 0) != 0 || head_end == std::string::npos) {
    result.error = "no HTTP answer";
    return result;
  }
  // The head keeps its last CRLF so header_value finds the end of the final header.
  const std::string head = answer.substr(0, head_end + 2);
  // The status follows the first space: "HTTP/1.1 302 Found" gives 302.
  result.status = std::atoi(head.c_str() + head.find(' ') + 1);
  result.content_type = header_value(head, "content-type");
  std::string body = answer.substr(head_end + 4);
  // Chunked encoding is checked first, so it wins when Content-Length is also sent.
  if (lower(header_value(head, "transfer-encoding")).find("chunked") != std::string::npos) {
    std::optional<std::string> plain = dechunk(body);
    if (!plain) {
      result.error = "broken chunked body";
      return result;
    }
    body = std::move(*plain);
  } else if (const std::string length = header_value(head, "content-length"); !length.empty()) {
    const auto size = static_cast<std::size_t>(std::strtoull(length.c_str(), nullptr, 10));
    if (body.size() < size) {
      result.error = "body shorter than its Content-Length";
      return result;
    }
    // Bytes past the declared length are dropped.
    body.resize(size);
  }
  result.body = std::move(body);
  // Location is taken only from 3xx answers; a 3xx without it leaves final_url empty, and the
  // answer is treated as final.
  if (result.status >= 300 && result.status < 400)
    result.final_url = header_value(head, "location");
  return result;
}

}  // namespace

bool is_local_server_url(const std::string& url) {
  return split_local_url(url).has_value();
}

FetchResult fetch_local_page(const std::string& url) {
  // The static is initialised once and thread-safely on the first call, and that outcome holds for
  // the rest of the process.
  static const bool winsock_ready = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  FetchResult result;
  if (!winsock_ready) {
    result.error = "Winsock did not start";
    return result;
  }
  std::string current = url;
  for (int hop = 0; hop < 5; ++hop) {
    const std::optional<LocalUrl> local = split_local_url(current);
    if (!local) {
      result.error = "not a server on this machine: " + current;
      return result;
    }
    // Each hop replaces the result, so only the last answer is returned.
    result = get_once(*local);
    if (result.final_url.empty()) {
      result.final_url = current;
      return result;
    }
    // A relative redirect stays on the same server.
    if (result.final_url.front() == '/') {
      result.final_url =
          "http://" + local->host + ":" + std::to_string(local->port) + result.final_url;
    }
    current = result.final_url;
  }
  result.error = "too many redirects";
  return result;
}

}  // namespace qv::standin
