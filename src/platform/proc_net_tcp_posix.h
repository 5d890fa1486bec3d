#pragma once
// Reading the kernel's socket tables (/proc/net/tcp, /proc/net/tcp6) into listing lines.
// Internal to the POSIX layer; declared here for its tests.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform::procnet {

struct Socket {
  std::string local;    // "127.0.0.1:3000", "[::1]:3000"
  std::string foreign;  // "0.0.0.0:0"
  std::string state;    // netstat's word: "LISTENING", "ESTABLISHED", ...
  std::uint64_t inode = 0;
  std::uint32_t uid = 0;  // the user that made the socket
};

// The rows of one table; rows that do not parse are left out.
std::vector<Socket> parse_table(std::string_view content, bool ipv6);

// The listing text: a header, then one line per socket and owning process; a socket whose owner
// cannot be seen gets "-" as its id.
std::string format_listing(const std::vector<Socket>& sockets,
                           const std::map<std::uint64_t, std::vector<std::int64_t>>& owners);

}  // namespace qv::platform::procnet
