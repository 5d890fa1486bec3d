/*
 * Parses the kernel's TCP socket tables into Socket records and prints them as a netstat-style
 * listing. parse_table skips the header line and any row whose endpoints, state, uid or inode do
 * not parse; format_listing then looks each socket's inode up in a map of owning process ids and
 * prints one padded line per socket and owner.
 */
#include "platform/proc_net_tcp_posix.h"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstring>

#include "platform/utf8_text.h"

namespace qv::platform::procnet {
namespace {

// The kernel's TCP states (include/net/tcp_states.h) in netstat's words.
constexpr std::string_view state_word(unsigned code) {
  switch (code) {
    case 0x01:
      return "ESTABLISHED";
    case 0x02:
      return "SYN_SENT";
    case 0x03:
      return "SYN_RECEIVED";
    case 0x04:
      return "FIN_WAIT_1";
    case 0x05:
      return "FIN_WAIT_2";
    case 0x06:
      return "TIME_WAIT";
    case 0x07:
      return "CLOSED";
    case 0x08:
      return "CLOSE_WAIT";
    case 0x09:
      return "LAST_ACK";
    case 0x0A:
      return "LISTENING";
    case 0x0B:
      return "CLOSING";
    case 0x0C:
      return "SYN_RECEIVED";
    default:
      return "UNKNOWN";
  }
}

// Accepts only a non-empty text that is hex digits to its end; a sign, prefix or trailing
// character fails, as does a value too large for T.
template <class T>
bool parse_hex(std::string_view text, T& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return ec == std::errc() && end == text.data() + text.size();
}

// "0100007F:0BB8" or 32 hex digits ":" port. The kernel prints each 32-bit word of the address
// as a host-order number, so copying the number's bytes back gives the address in network order.
bool format_endpoint(std::string_view text, bool ipv6, std::string& out) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view address = text.substr(0, colon);
  unsigned port = 0;
  // The port must fit 16 bits; the address must be 8 hex digits per 32-bit word, one word for IPv4
  // and four for IPv6.
  if (!parse_hex(text.substr(colon + 1), port) || port > 65535) return false;
  const std::size_t words = ipv6 ? 4 : 1;
  if (address.size() != words * 8) return false;
  std::array<unsigned char, 16> bytes{};
  for (std::size_t w = 0; w < words; ++w) {
    std::uint32_t word = 0;
    if (!parse_hex(address.substr(w * 8, 8), word)) return false;
    std::memcpy(bytes.data() + w * 4, &word, 4);
  }
  char buffer[INET6_ADDRSTRLEN] = {};
  if (inet_ntop(ipv6 ? AF_INET6 : AF_INET, bytes.data(), buffer, sizeof buffer) == nullptr) {
    return false;
  }
  // IPv6 addresses are bracketed so that the colon before the port stays unambiguous.
  out = ipv6 ? "[" + std::string(buffer) + "]" : std::string(buffer);
  out += ":" + std::to_string(port);
  return true;
}

void pad_to(std::string& line, std::size_t column) {
  // Pads to the column, or adds one space when the text already reaches it, so fields never run
  // together; "  TCP" padded to 9 gets four spaces.
  line.append(line.size() < column ? column - line.size() : 1, ' ');
}

}  // namespace

std::vector<Socket> parse_table(std::string_view content, bool ipv6) {
  std::vector<Socket> sockets;
  std::size_t start = 0;
  bool header = true;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    const std::string_view line = content.substr(start, end - start);
    // A last line without a line break is still read; after a trailing break, start passes the end
    // and the loop stops.
    start = end + 1;
    if (header) {  // "  sl  local_address rem_address   st ..."
      header = false;
      continue;
    }
    // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
    const auto fields = split_whitespace(line);
    // The inode is field 9, so shorter rows are dropped.
    if (fields.size() < 10) continue;
    Socket s;
    unsigned state = 0;
    if (!format_endpoint(fields[1], ipv6, s.local) ||
        !format_endpoint(fields[2], ipv6, s.foreign) || !parse_hex(fields[3], state)) {
      continue;
    }
    s.state = std::string(state_word(state));
    const std::string_view uid = fields[7];
    // uid and inode are decimal, unlike the hex address, port and state fields.
    const auto [u, uec] = std::from_chars(uid.data(), uid.data() + uid.size(), s.uid);
    if (uec != std::errc() || u != uid.data() + uid.size()) continue;
    const std::string_view inode = fields[9];
    const auto [p, ec] = std::from_chars(inode.data(), inode.data() + inode.size(), s.inode);
    if (ec != std::errc() || p != inode.data() + inode.size()) continue;
    sockets.push_back(std::move(s));
  }
  return sockets;
}

std::string format_listing(const std::vector<Socket>& sockets,
                           const std::map<std::uint64_t, std::vector<std::int64_t>>& owners) {
  std::string out =
      "\nActive Connections\n\n  Proto  Local Address          Foreign Address        State"
      "           PID\n";
  const auto emit = [&](const Socket& s, const std::string& pid) {
    std::string line = "  TCP";
    pad_to(line, 9);
    line += s.local;
    pad_to(line, 32);
    line += s.foreign;
    pad_to(line, 55);
    line += s.state;
    pad_to(line, 71);
    line += pid;
    out += line;
    out += '\n';
  };
  for (const Socket& s : sockets) {
    // Inode 0 is never looked up, so such a socket, like one without a known owner, prints "-".
    const auto it = s.inode != 0 ? owners.find(s.inode) : owners.end();
    if (it == owners.end() || it->second.empty()) {
      emit(s, "-");
      continue;
    }
    // A socket owned by several processes prints one line per id.
    for (const std::int64_t pid : it->second) emit(s, std::to_string(pid));
  }
  return out;
}

}  // namespace qv::platform::procnet
