// The start-up's readiness wait with real children: it ends when the child ends, and takes a
// listener only when it is the child's or a descendant's.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "platform/process.h"
#include "platform/process_tree.h"
#include "server/readiness.h"
#include "server_test_support.h"

namespace qv::server {
namespace {

using namespace qv::server::testing;
using Kind = ServerReadiness::Kind;

struct Waited {
  OwnedChild owner;
  ServerReadiness readiness;
};

// Starts `program` with `args` (the port replaces "{port}") and waits for it on `port`.
void start_and_wait(Waited& waited, const std::filesystem::path& program,
                    std::vector<std::string> args, std::uint16_t port,
                    std::chrono::nanoseconds limit = 20s) {
  platform::SpawnRequest request;
  request.program = program;
  for (std::string& a : args) {
    const auto hole = a.find("{port}");
    if (hole != std::string::npos) a.replace(hole, 6, std::to_string(port));
    request.args.emplace_back(a);
  }
  auto child = platform::spawn_process(request);
  ASSERT_TRUE(child) << program;
  waited.owner.child = std::move(child).value();
  waited.readiness = wait_for_own_server(port, limit, *waited.owner.child);
}

TEST(WaitForOwnServer, EndsWithTheStatusOfAChildThatEnds) {
  struct Case {
    const char* script;
    platform::ExitStatus expected;
  };
  for (const Case& c : {Case{"exit 1", {1, 0}}, Case{"exit 0", {0, 0}},
                        Case{"kill -KILL $$", {std::nullopt, SIGKILL}}}) {
    Waited waited;
    start_and_wait(waited, "sh", {"-c", c.script}, free_ephemeral_port());
    EXPECT_EQ(waited.readiness.kind, Kind::ChildEnded) << c.script;
    EXPECT_EQ(waited.readiness.status, c.expected) << c.script;
  }
}

TEST(WaitForOwnServer, ReadyWhenTheChildOrItsDescendantListens) {
  const std::string listener = (kFixtures / "listener.js").string();
  const std::string node = kNode.string();
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{node, listener, "{port}"},
        // The shell forks node and waits for it: the listener is a grandchild.
        std::vector<std::string>{"sh", "-c", "'" + node + "' '" + listener + "' {port}; true"}}) {
    Waited waited;
    std::vector<std::string> args(command.begin() + 1, command.end());
    start_and_wait(waited, command[0], args, free_ephemeral_port());
    EXPECT_EQ(waited.readiness.kind, Kind::Ready) << command.back();
  }
}

TEST(WaitForOwnServer, AListenerOfAnotherProcessIsNamedAndNotTaken) {
  // This test's own process is not a descendant of the child it starts.
  qv::testing::LoopbackListener stranger;
  Waited waited;
  start_and_wait(waited, "sleep", {"60"}, stranger.port());
  ASSERT_EQ(waited.readiness.kind, Kind::OtherListener);
  EXPECT_EQ(waited.readiness.other.pid, std::optional<std::int64_t>(::getpid()));
  EXPECT_EQ(waited.readiness.other.name, platform::process_name(::getpid()).value());
  EXPECT_FALSE(waited.readiness.other.user.empty());
  EXPECT_FALSE(waited.owner.child->try_wait()) << "the wait ended the child";
}

TEST(WaitForOwnServer, TimesOutWhileTheChildRunsAndNothingListens) {
  Waited waited;
  start_and_wait(waited, "sleep", {"60"}, free_ephemeral_port(), 300ms);
  EXPECT_EQ(waited.readiness.kind, Kind::TimedOut);
}

}  // namespace
}  // namespace qv::server
