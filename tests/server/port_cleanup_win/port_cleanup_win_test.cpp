// The port clean-up end to end under Wine, in a network namespace of its own: a listener on port
// 3000 is found in the listing (the stand-in netstat beside this program prints the line that
// Windows would) and ended by the real taskkill.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/tcp.h"
#include "server/port_cleanup.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace qv::server {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool port_3000_accepts() {
  return platform::tcp_connect("127.0.0.1:3000").ok();
}

TEST(FreeServerPort, EndsTheListenerThatTheListingNamesWithTheSystemsTaskkill) {
  ASSERT_FALSE(port_3000_accepts()) << "port 3000 is taken: not in a network of its own?";
  const fs::path folder = platform::current_exe_path().value().parent_path();
  const fs::path pid_file = folder / "listener.pid";
  fs::remove(pid_file);

  platform::SpawnRequest request;
  request.program = folder / "qv_port_listener.exe";
  request.args = {pid_file};
  auto listener = platform::spawn_process(request);
  ASSERT_TRUE(listener) << platform::io_error_text(listener.error());
  // Whatever fails below, the listener does not outlive the test.
  struct EndListener {
    platform::ChildProcess& child;
    ~EndListener() {
      if (!child.try_wait()) (void)platform::kill_process(child);
    }
  } end_listener{*listener};
  // The file may be there a moment before its line is: waited for whole.
  const std::string pid_line = std::to_string(listener->id()) + "\n";
  ASSERT_TRUE(qv::testing::eventually(
      [&] { return fs::exists(pid_file) && qv::testing::read_file(pid_file) == pid_line; }, 30s))
      << "the listener wrote " << (fs::exists(pid_file) ? qv::testing::read_file(pid_file) : "");
  ASSERT_TRUE(port_3000_accepts());

  free_server_port();

  const auto status = listener->wait_for(10s);
  fs::remove(pid_file);
  // Ended from outside: its exit code is taskkill's choice (Windows gives 1, Wine 0).
  ASSERT_TRUE(status) << "the listener still runs";
  EXPECT_FALSE(port_3000_accepts());
}

}  // namespace
}  // namespace qv::server
