// The Linux listing of TCP sockets built from /proc, and the forced end by process id.
#include "platform/tcp_listing.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/paths.h"
#include "platform/proc_net_tcp_posix.h"
#include "platform/process.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;

TEST(ProcNetTcp, ParsesBothTablesIntoNetstatColumns) {
  const std::string v4 =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
      "inode\n"
      "   0: 0100007F:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 "
      "4711 1 0000000000000000 100 0 0 10 0\n"
      "   1: 0100007F:9C40 0100007F:0BB8 01 00000000:00000000 00:00000000 00000000  1000        0 "
      "4712 1 0000000000000000 20 4 30 10 -1\n"
      "   2: garbage\n"
      "   3: 00000000:0016 00000000:0000 06 00000000:00000000 00:00000000 00000000     0        0 "
      "0 1\n";
  const auto sockets = procnet::parse_table(v4, false);
  ASSERT_EQ(sockets.size(), 3u);
  EXPECT_EQ(sockets[0].local, "127.0.0.1:3000");
  EXPECT_EQ(sockets[0].foreign, "0.0.0.0:0");
  EXPECT_EQ(sockets[0].state, "LISTENING");
  EXPECT_EQ(sockets[0].inode, 4711u);
  EXPECT_EQ(sockets[1].local, "127.0.0.1:40000");
  EXPECT_EQ(sockets[1].foreign, "127.0.0.1:3000");
  EXPECT_EQ(sockets[1].state, "ESTABLISHED");
  EXPECT_EQ(sockets[2].state, "TIME_WAIT");

  const std::string v6 =
      "  sl  local_address                         remote_address                        st "
      "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 00000000000000000000000001000000:0BB8 00000000000000000000000000000000:0000 0A "
      "00000000:00000000 00:00000000 00000000  1000        0 4713 1\n"
      "   1: 00000000000000000000000000000000:1F90 00000000000000000000000000000000:0000 0A "
      "00000000:00000000 00:00000000 00000000  1000        0 4714 1\n";
  // IPv6 addresses are four little-endian 32-bit words, so a last word of 01000000 gives ::1. Port
  // 1F90 is 8080.
  const auto sockets6 = procnet::parse_table(v6, true);
  ASSERT_EQ(sockets6.size(), 2u);
  EXPECT_EQ(sockets6[0].local, "[::1]:3000");
  EXPECT_EQ(sockets6[1].local, "[::]:8080");
  EXPECT_EQ(sockets6[1].foreign, "[::]:0");

  // Inode 4711 has two owners and gets one line per pid. Inode 4712 has none and shows "-".
  // Columns are padded to fixed widths.
  const std::string listing = procnet::format_listing(sockets, {{4711, {42, 43}}});
  EXPECT_NE(
      listing.find("  TCP    127.0.0.1:3000         0.0.0.0:0              LISTENING       42\n"),
      std::string::npos)
      << listing;
  EXPECT_NE(listing.find("LISTENING       43\n"), std::string::npos);
  EXPECT_NE(listing.find("ESTABLISHED     -\n"), std::string::npos);
}

TEST(TcpListing, ShowsARealListenerWithItsOwningProcess) {
  // SOCK_CLOEXEC keeps the socket out of any child started meanwhile.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string local = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));

  auto listing = tcp_listing();
  ::close(fd);
  ASSERT_TRUE(listing) << io_error_text(listing.error());
  const std::string& text = listing.value();
  // The trailing space stops a port such as 3000 from matching 30000.
  const std::size_t at = text.find(local + " ");
  ASSERT_NE(at, std::string::npos) << text;
  // When the match is on the first line, rfind gives npos, and npos + 1 wraps to 0, the line's
  // start.
  const std::size_t line_start = text.rfind('\n', at) + 1;
  const std::string line = text.substr(line_start, text.find('\n', at) - line_start);
  EXPECT_EQ(line.substr(0, 9), "  TCP    ");
  EXPECT_NE(line.find(" LISTENING "), std::string::npos) << line;
  // The last column must be this process's pid.
  EXPECT_EQ(line.substr(line.rfind(' ') + 1), std::to_string(::getpid())) << line;
}

TEST(ForceEndProcess, EndsAProcessByIdAndRefusesTextsThatAreNoId) {
  // Only a plain positive decimal that fits is an id. Zero, signs, spaces, trailing text and
  // overflow are all refused.
  for (const char* bad : {"", "0", "-1", "abc", "12x", "+5", " 5", "99999999999"}) {
    SCOPED_TRACE(bad);
    auto r = force_end_process(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(io_error_text(r.error()), "invalid process id");
  }
  const auto probe = current_exe_path().value().parent_path() / "qv_process_probe";
  SpawnRequest request;
  request.program = probe;
  request.args = {"sleep"};
  auto child = spawn_process(request);
  ASSERT_TRUE(child);
  ASSERT_TRUE(force_end_process(std::to_string(child->id())));
  const auto status = child->wait_for(10s);
  // If the forced end failed, the child is killed anyway, so no sleeping probe outlives the test.
  if (!status) (void)kill_process(child.value());
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal, SIGKILL);
}

}  // namespace
}  // namespace qv::platform
