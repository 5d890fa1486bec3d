#include "server/port_cleanup.h"

#include "platform/clock.h"
#include "platform/tcp.h"
#include "platform/tcp_listing.h"
#include "platform/utf8_text.h"
#include "server/server_port.h"
#include "server/server_process.h"

namespace qv::server {
namespace {

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::vector<std::string> listening_process_ids(std::string_view listing, std::uint16_t port) {
  const std::string text = platform::lossy_utf8(listing);
  const std::string suffix = ":" + std::to_string(port);
  std::vector<std::string> ids;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t newline = text.find('\n', start);
    std::string_view line;
    if (newline == std::string::npos) {
      line = std::string_view(text).substr(start);  // the last line keeps what it ends with
      start = text.size();
    } else {
      line = std::string_view(text).substr(start, newline - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      start = newline + 1;
    }
    const auto fields = platform::split_whitespace(line);
    if (fields.size() < 5) continue;
    if (!equals_ignoring_ascii_case(fields[0], "tcp")) continue;
    if (!equals_ignoring_ascii_case(fields[3], "listening")) continue;
    if (!ends_with(fields[1], suffix)) continue;
    ids.emplace_back(fields[4]);
  }
  return ids;
}

PortCleanupSteps system_port_cleanup_steps() {
  return PortCleanupSteps{
      [] { return platform::tcp_listing(); },
      // Asked to end first: it may be our own server of an earlier run, in the middle of a write.
      [](std::string_view id) { (void)platform::stop_listed_process(id, kServerStopGrace); },
      [](std::chrono::nanoseconds d) { platform::sleep_for(d); },
  };
}

void free_port(std::uint16_t port, const PortCleanupSteps& steps) {
  {
    auto probe = platform::tcp_connect("127.0.0.1:" + std::to_string(port));
    if (!probe) return;  // nothing accepts: nothing to free, no pause
  }                      // closed without sending or reading
  auto listing = steps.listing();
  if (!listing) return;
  // One forced end per matching line, at once; a repeated id is simply ended again.
  for (const std::string& id : listening_process_ids(listing.value(), port)) {
    steps.end_process(id);
  }
  steps.pause(kPortReleasePause);
}

void free_port(std::uint16_t port) {
  free_port(port, system_port_cleanup_steps());
}

void free_server_port() {
  free_port(SERVER_PORT);
}

}  // namespace qv::server
