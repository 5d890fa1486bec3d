// Port clean-up: the listing scan, and the whole step against real listeners.
#include "server/port_cleanup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "server_test_support.h"

namespace qv::server {
namespace {

using namespace qv::server::testing;

// A line yields an id only when its first field is TCP in any letter case, its second ends in
// exactly ":3000", its fourth is LISTENING in any case and a fifth field exists. That fifth field
// is returned as written, even "abc", and a sixth is ignored. Ids come in line order with repeats
// kept, so the two lines of process 11 give {"11", "11"}.
TEST(ListeningProcessIds, MatchesTcpListenersOfThePortLineByLine) {
  struct Case {
    const char* name;
    std::string listing;
    std::vector<std::string> ids;
  };
  // These are netstat's header lines with CRLF ends; none of them is a TCP line, so they add no
  // id.
  const std::string header =
      "\r\nActive Connections\r\n\r\n  Proto  Local Address          Foreign Address        "
      "State           PID\r\n";
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"one listener",
       "  TCP    0.0.0.0:3000           0.0.0.0:0              LISTENING       4242\n",
       {"4242"}},
      {"crlf lines",
       header + "  TCP    0.0.0.0:3000   0.0.0.0:0   LISTENING   11\r\n"
                "  TCP    127.0.0.1:3000 0.0.0.0:0   LISTENING   11\r\n",
       {"11", "11"}},
      {"last line without line feed", "TCP 0.0.0.0:3000 0.0.0.0:0 LISTENING 7", {"7"}},
      {"last line keeps its carriage return", "TCP 0.0.0.0:3000 0.0.0.0:0 LISTENING 7\r", {"7"}},
      {"other ports that contain the digits",
       "TCP 0.0.0.0:13000 0.0.0.0:0 LISTENING 1\nTCP 0.0.0.0:30000 0.0.0.0:0 LISTENING 2\n"
       "TCP 0.0.0.0:3000x 0.0.0.0:0 LISTENING 3\n",
       {}},
      {"other states",
       "TCP 127.0.0.1:3000 127.0.0.1:5000 ESTABLISHED 1\n"
       "TCP 127.0.0.1:5000 127.0.0.1:3000 ESTABLISHED 2\n"
       "TCP 127.0.0.1:3000 127.0.0.1:5001 TIME_WAIT 0\n",
       {}},
      {"protocol of another length",
       "TCPv6 [::]:3000 [::]:0 LISTENING 5\nUDP 0.0.0.0:3000 *:* LISTENING 6\n",
       {}},
      {"ipv6 listener in a tcp line", "TCP [::]:3000 [::]:0 LISTENING 5\n", {"5"}},
      {"four fields", "TCP 0.0.0.0:3000 0.0.0.0:0 LISTENING\n", {}},
      {"six fields", "TCP 0.0.0.0:3000 0.0.0.0:0 LISTENING 8 extra\n", {"8"}},
      {"non-numeric id", "TCP 0.0.0.0:3000 0.0.0.0:0 LISTENING abc\n", {"abc"}},
      {"mixed letter case", "tCp 0.0.0.0:3000 0.0.0.0:0 LiStEnInG 9\n", {"9"}},
      {"invalid utf-8 elsewhere on the line",
       "TCP 0.0.0.0:3000 \xff\xfe LISTENING 10\n\xC3(garbage\n",
       {"10"}},
      {"invalid utf-8 in a tested field", "TCP 0.0.0.0:3000\xff 0.0.0.0:0 LISTENING 11\n", {}},
      {"tabs and runs of blanks", "\tTCP\t\t0.0.0.0:3000 \t 0.0.0.0:0  LISTENING\t12  \n", {"12"}},
      {"a final line feed adds no line", "TCP 0.0.0.0:3000 0.0.0.0:0 LISTENING 13\n\n\n", {"13"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listening_process_ids(c.listing, 3000), c.ids);
  }
  // The port 13000 line that gave nothing above matches when 13000 is asked for, so the port is
  // compared whole, not as a run of digits.
  EXPECT_EQ(listening_process_ids("TCP 0.0.0.0:13000 0.0.0.0:0 LISTENING 1\n", 13000),
            std::vector<std::string>{"1"});
}

// The real steps, with a record of what ran.
struct RecordedSteps {
  int listings = 0;
  std::vector<std::string> ended;
  std::vector<std::chrono::nanoseconds> pauses;
  // Each step wraps the same step of system_port_cleanup_steps: it records the call and then
  // forwards it, so free_port acts on the real system while the test sees what it asked for. The
  // lambdas capture this, so the record must outlive the steps it hands out.
  PortCleanupSteps steps() {
    const PortCleanupSteps real = system_port_cleanup_steps();
    return PortCleanupSteps{
        [this, real] {
          ++listings;
          return real.listing();
        },
        [this, real](std::string_view id) {
          ended.emplace_back(id);
          real.end_process(id);
        },
        [this, real](std::chrono::nanoseconds d) {
          pauses.push_back(d);
          real.pause(d);
        },
    };
  }
};

// Starts the fixture listener on a free port and returns once it accepts connections.
std::uint16_t start_listener(const TempDir& dir, OwnedChild& owned) {
  // The fixture's standard output goes to this file, and the test reads the listener's port from
  // it.
  auto out = platform::create_file(dir / "listener.out");
  platform::SpawnRequest request;
  request.program = kNode;
  request.args = {kFixtures / "listener.js"};
  request.out = platform::OutputTarget::to_file(out.value());
  auto child = platform::spawn_process(request);
  if (!child) throw std::runtime_error(platform::io_error_text(child.error()));
  owned.child = std::move(child).value();
  std::string text;
  // The file is polled until its text ends in a line feed, so a port number caught half written is
  // never parsed. A text of "41234\n" gives 41234 through stoi.
  if (!eventually([&] {
        text = read_file(dir / "listener.out");
        return !text.empty() && text.back() == '\n';
      })) {
    throw std::runtime_error("listener did not come up");
  }
  return static_cast<std::uint16_t>(std::stoi(text));
}

// The listener is asked to end (it may be our server of an earlier run, in the middle of a
// write) and, by default in node, ends by that signal.
TEST(FreePort, EndsARealListenerThenPauses) {
  TempDir dir;
  OwnedChild listener;
  const std::uint16_t port = start_listener(dir, listener);
  ASSERT_TRUE(accepts_connections(port));

  RecordedSteps record;
  // The real steps make one listing, end exactly the listener's process id, then pause once for
  // 500 ms before free_port returns.
  free_port(port, record.steps());
  EXPECT_EQ(record.listings, 1);
  EXPECT_EQ(record.ended, std::vector<std::string>{std::to_string(listener.child->id())});
  EXPECT_EQ(record.pauses, std::vector<std::chrono::nanoseconds>{std::chrono::milliseconds(500)});
  const auto status = listener.child->wait_for(10s);
  ASSERT_TRUE(status) << "the listener still runs";
  // The child died of SIGTERM, which node does not catch by default.
  EXPECT_EQ(status->signal, SIGTERM);
  EXPECT_FALSE(accepts_connections(port));
}

TEST(FreePort, DoesNothingWhenNothingListens) {
  RecordedSteps record;
  free_port(free_ephemeral_port(), record.steps());
  // When nothing listens on the port, free_port takes no listing at all, even with real steps, and
  // neither ends nor pauses.
  EXPECT_EQ(record.listings, 0);
  EXPECT_TRUE(record.ended.empty());
  EXPECT_TRUE(record.pauses.empty());
}

TEST(FreePort, PausesAfterAScanThatMatchedNothingAndNotWhenNoListingCanBeHad) {
  TempDir dir;
  OwnedChild listener;
  const std::uint16_t port = start_listener(dir, listener);

  int ended = 0;
  std::vector<std::chrono::nanoseconds> pauses;
  // An empty listing names no process: nothing is ended, yet the pause still comes once.
  PortCleanupSteps no_match{[] { return Result<std::string, platform::IoError>(std::string()); },
                            [&](std::string_view) { ++ended; },
                            [&](std::chrono::nanoseconds d) { pauses.push_back(d); }};
  free_port(port, no_match);
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(pauses.size(), 1u);

  // A listing that cannot be had ends nothing and adds no pause, so the count stays at the one
  // from the scan above.
  PortCleanupSteps no_listing{[] {
                                return Result<std::string, platform::IoError>(
                                    Unexpected{platform::IoError::own("program not found")});
                              },
                              [&](std::string_view) { ++ended; },
                              [&](std::chrono::nanoseconds d) { pauses.push_back(d); }};
  free_port(port, no_listing);
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(pauses.size(), 1u);
  // Neither set of steps ended anything, so the real listener still accepts connections.
  EXPECT_TRUE(accepts_connections(port));  // untouched
}

}  // namespace
}  // namespace qv::server
