// The readiness wait against real listeners on free ports.
#include "server/readiness.h"

#include <gtest/gtest.h>

#include "server_test_support.h"

namespace qv::server {
namespace {

using namespace qv::server::testing;

// An in-process listener whose accepted connections the test can count.
class Listener {
 public:
  std::uint16_t port() const { return socket_.port(); }

  // The connections waiting to be accepted; each is checked to have been closed without data.
  int take_connections() {
    const auto taken = socket_.take_connections();
    EXPECT_EQ(taken.with_data, 0) << "the wait sent data";
    return taken.connections;
  }

 private:
  qv::testing::LoopbackListener socket_{true};
};

TEST(WaitForPort, TrueAfterOneAttemptOnAListeningPort) {
  Listener listener;
  EXPECT_TRUE(wait_for_port(listener.port(), 5s));
  EXPECT_EQ(listener.take_connections(), 1);
}

TEST(WaitForPort, FalseWithoutAnyAttemptForAZeroTimeout) {
  Listener listener;
  EXPECT_FALSE(wait_for_port(listener.port(), 0s));
  EXPECT_EQ(listener.take_connections(), 0);
}

TEST(WaitForPort, FalseAtTheDeadlineWhenNothingListens) {
  const std::uint16_t port = free_ephemeral_port();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(wait_for_port(port, 300ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST(WaitForPort, TrueOnceALateListenerComesUp) {
  const std::uint16_t port = free_ephemeral_port();
  platform::SpawnRequest request;
  request.program = kNode;
  request.args = {kFixtures / "late_listener.js", "400"};
  request.added_env = {{"PORT", std::to_string(port)}};
  OwnedChild server;
  auto child = platform::spawn_process(request);
  ASSERT_TRUE(child);
  server.child = std::move(child).value();
  EXPECT_TRUE(wait_for_port(port, 20s));
}

TEST(WaitForPort, AnUnrepresentableDeadlineIsABrokenInvariant) {
  EXPECT_THROW((void)wait_for_port(free_ephemeral_port(), std::chrono::nanoseconds::max()),
               std::overflow_error);
}

}  // namespace
}  // namespace qv::server
